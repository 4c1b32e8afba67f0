#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on an include that goes the wrong way between the program's folders. From the top:
#   app/               the main window and its handlers: may include everything below
#   <subsystem>/widgets/  the subsystems' dialogs and controls: never app/
#   <subsystem>/       the subsystems' core, plain C++ on Qt Core: never app/, never widgets
#   platform/widgets/  the desktop's services: only platform/
#   platform/          the system's services: only platform/, never its widgets
# and the folders' include graph has no cycle. tests/, bench/ and fuzz/ stand above all.
#   scripts/check-includes.sh [SOURCE_DIR]
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The program's top folders: each one with sources, less the tests and any build directory.
folders=()
for d in */; do
  d=${d%/}
  case "$d" in
    tests | bench | fuzz) continue ;;
  esac
  [ -e "$d/CMakeCache.txt" ] && continue
  [ -n "$(find "$d" -name '*.cpp' -o -name '*.h' | head -n 1)" ] && folders+=("$d")
done

# One line an include between two folders: file, line, including folder, included folder.
# shellcheck disable=SC2016 # the program is awk's
edges=$(find "${folders[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
  xargs -0 awk '
    match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]+"/) {
      inc = substr($0, RSTART, RLENGTH)
      sub(/^[^"]*"/, "", inc)
      sub(/"$/, "", inc)
      from = FILENAME
      sub(/\/[^\/]*$/, "", from)
      to = inc
      if (to !~ /\//) next # beside the including file
      sub(/\/[^\/]*$/, "", to)
      if (to != from) print FILENAME ":" FNR, from, to, inc
    }')

# The layer a folder is in: 4 app, 3 a subsystem's widgets, 2 a subsystem's core,
# 1 platform's widgets, 0 platform.
layer() {
  case "/$1/" in
    /app/*) echo 4 ;;
    /platform/widgets/*) echo 1 ;;
    /platform/*) echo 0 ;;
    */widgets/*) echo 3 ;;
    *) echo 2 ;;
  esac
}

# Which layers a layer may include.
allowed() {
  case "$1:$2" in
    4:*) return 0 ;;
    3:[0-3]) return 0 ;;
    2:[02]) return 0 ;;
    1:[01]) return 0 ;;
    0:0) return 0 ;;
  esac
  return 1
}

bad=0
while read -r where from to inc; do
  [ -n "$where" ] || continue
  if ! allowed "$(layer "$from")" "$(layer "$to")"; then
    echo "$where: $from/ includes \"$inc\" from $to/, a folder it may not depend on" >&2
    bad=1
  fi
done <<<"$edges"

# Folders on one layer may include each other, but never both ways round.
if ! loops=$(awk 'NF { print $2, $3 }' <<<"$edges" | sort -u | tsort 2>&1 >/dev/null) ||
  [ -n "$loops" ]; then
  echo "folders that include each other in a circle:" >&2
  echo "$loops" >&2
  bad=1
fi

if [ "$bad" -ne 0 ]; then
  echo "check-includes: an include goes the wrong way (see the code layout in docs)" >&2
  exit 1
fi
echo "check-includes: ${#folders[@]} folders, $(awk 'NF' <<<"$edges" | wc -l) includes between folders, all downwards"
