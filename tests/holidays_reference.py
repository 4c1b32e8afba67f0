# Prints the German public holidays that python3-holidays knows, one line per state and
# year: "STATE YEAR dd.mm. dd.mm. ...". STATE "keins" is the nationwide list.
import sys

import holidays

first, last = int(sys.argv[1]), int(sys.argv[2])
for state in ["keins"] + list(holidays.Germany.PROVINCES):
    prov = None if state == "keins" else state
    for year in range(first, last + 1):
        days = sorted(holidays.Germany(years=[year], prov=prov).keys())
        print(state, year, " ".join(d.strftime("%d.%m.") for d in days))
