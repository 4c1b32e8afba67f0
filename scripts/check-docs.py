#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when two headings of the README or of a page in docs/ have the same anchor, or when a
# link there points to a file or a heading that is not there, or when the code layout in
# docs/hacking.md leaves out a module of the program.
#   scripts/check-docs.py [SOURCE_DIR]
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
root = os.path.abspath(root)
pages = ["README.md"] + sorted(
    os.path.join("docs", n) for n in os.listdir(os.path.join(root, "docs")) if n.endswith(".md"))


def anchor(heading):
    # As the usual Markdown renderers make them: link text only, lower case, punctuation
    # dropped, blanks to hyphens.
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def outside_code(path):
    fence = False
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        if line.startswith("```"):
            fence = not fence
            continue
        if not fence:
            yield n, re.sub(r"`[^`]*`", "", line) if not line.startswith("#") else line


anchors, bad = {}, []
for page in pages:
    seen = {}
    for n, line in outside_code(os.path.join(root, page)):
        m = re.match(r"^#{1,6} (.*)", line)
        if not m:
            continue
        a = anchor(m.group(1))
        if a in seen:
            bad.append(f"{page}:{n}: heading #{a} again (first on line {seen[a]})")
        seen.setdefault(a, n)
    anchors[page] = seen

for page in pages:
    here = os.path.dirname(page)
    for n, line in outside_code(os.path.join(root, page)):
        for url in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"^[a-z]+:", url):
                continue
            path, _, frag = url.partition("#")
            target = os.path.normpath(os.path.join(here, path)) if path else page
            if not os.path.exists(os.path.join(root, target)):
                bad.append(f"{page}:{n}: link to {url}: no file {target}")
            elif frag and target in anchors and frag not in anchors[target]:
                bad.append(f"{page}:{n}: link to {url}: no heading #{frag} in {target}")

# The code layout names every module of the program's folders in its folder's row.
program = ["app", "platform", "settings", "metering", "logbook", "phonebook", "dialing",
           "launcher"]
rows = {}
for line in open(os.path.join(root, "docs", "hacking.md"), encoding="utf-8"):
    m = re.match(r"^\| `([a-z/]+)/` \| (.*)", line)
    if m:
        rows[m.group(1)] = set(re.findall(r"`([a-z_0-9]+)`", m.group(2)))
for top in program:
    for folder, _, files in os.walk(os.path.join(root, top)):
        rel = os.path.relpath(folder, root)
        for stem in sorted({f.rsplit(".", 1)[0] for f in files if f.endswith((".cpp", ".h"))}):
            if stem not in rows.get(rel, set()):
                bad.append(f"docs/hacking.md: {rel}/{stem} is not in the row of {rel}/")

for b in bad:
    print(b, file=sys.stderr)
if bad:
    sys.exit(1)
print(f"check-docs: {len(pages)} pages, every anchor once, every link found")
