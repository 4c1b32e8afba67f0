#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads an .xlsx back for the tests: every sheet's cells with their type and their text as
# the statistics window shows them under German settings, whether the header row is frozen
# and the column widths. Prints JSON.
#   xlsx_cells.py FILE
import datetime
import json
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = {
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
}
BUILTIN = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 14: "mm-dd-yy", 49: "@"}

z = zipfile.ZipFile(sys.argv[1])
strings = []
if "xl/sharedStrings.xml" in z.namelist():
    for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
        strings.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
styles = ET.fromstring(z.read("xl/styles.xml"))
codes = dict(BUILTIN)
for f in styles.findall("m:numFmts/m:numFmt", NS):
    codes[int(f.get("numFmtId"))] = f.get("formatCode")
xfs = [int(x.get("numFmtId", "0")) for x in styles.findall("m:cellXfs/m:xf", NS)]
rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}


def column(ref):
    n = 0
    for ch in re.match(r"[A-Z]+", ref).group(0):
        n = n * 26 + ord(ch) - 64
    return n - 1


def german(value, decimals):
    return ("%.*f" % (decimals, value)).replace(".", ",")


def shown(value, code):
    """The cell's value as the window writes it, and the kind its number format gives."""
    if code == "0":
        return "int", str(int(round(value)))
    if code == "[h]:mm:ss":
        s = int(round(value * 86400))
        return "duration", "%d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)
    if code in ("dd.mm.yyyy", "mm/yyyy"):
        d = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(value))
        return ("date", d.strftime("%d.%m.%Y")) if code == "dd.mm.yyyy" else ("month", d.strftime("%m/%Y"))
    if code.startswith("#,##0.00"):
        return "money " + code[len("#,##0.00"):].strip(), german(value, 2)
    return "number " + code, repr(value)


out = []
book = ET.fromstring(z.read("xl/workbook.xml"))
for sheet in book.findall("m:sheets/m:sheet", NS):
    target = rels[sheet.get("{%s}id" % NS["r"])]
    xml = ET.fromstring(z.read("xl/" + target.lstrip("/").replace("xl/", "", 1)))
    pane = xml.find("m:sheetViews/m:sheetView/m:pane", NS)
    frozen = pane is not None and pane.get("state") == "frozen" and pane.get("ySplit") == "1"
    widths = {}
    for c in xml.findall("m:cols/m:col", NS):
        for i in range(int(c.get("min")) - 1, int(c.get("max"))):
            widths[i] = float(c.get("width"))
    rows = []
    for row in xml.findall("m:sheetData/m:row", NS):
        r = int(row.get("r")) - 1
        while len(rows) <= r:
            rows.append([])
        cells = rows[r]
        for c in row.findall("m:c", NS):
            i = column(c.get("r"))
            while len(cells) <= i:
                cells.append(["empty", ""])
            v = c.find("m:v", NS)
            if c.get("t") == "s":
                cells[i] = ["text", strings[int(v.text)]]
            elif c.get("t") == "inlineStr":
                cells[i] = ["text", "".join(t.text or "" for t in c.iter("{%s}t" % NS["m"]))]
            elif v is not None:
                cells[i] = list(shown(float(v.text), codes[xfs[int(c.get("s", "0"))]]))
    out.append({"name": sheet.get("name"), "frozen": frozen,
                "widths": [widths.get(i, 0) for i in range(max(widths) + 1 if widths else 0)],
                "rows": rows})
print(json.dumps(out, ensure_ascii=False))
