#!/usr/bin/env bash
# Takes the statistics window's pictures for the documentation: the window opened from
# "Logbuch > Statistik…" over the main window, and each of its views.
#   scripts/screenshot-statistics.sh [--binary PATH] [--out DIR]
# Runs the built program (default build/dorsval) under Xvfb in a fresh working directory
# holding a phone book and a year of logbook, and saves docs/statistik-*.png.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${DORSVAL_BINARY:-$root/build/dorsval}
out=$root/docs

# shellcheck source=scripts/lib/screenshot.sh
source "$root/scripts/lib/screenshot.sh"
shot_options "[--binary PATH] [--out DIR]" binary out -- "$@"

binary=$(shot_binary "$binary" openbox python3)
shot_workdir
shot_phonebook "$work/run/adressen.adr"

# A year of calls up to today: German records, memos naming clients, an accounting at the
# end of each quarter, and one line written by hand.
python3 - "$work/run/logbuch.txt" <<'PY'
import datetime, random, sys
random.seed(7)
today = datetime.date.today()
start = today.replace(day=1) - datetime.timedelta(days=330)
parties = [("089 12 34 56", ""), ("0221 987 65", "Tante Käthe"), ("0041 1 234 56", "Büro Zürich"),
           ("030 555 12", "Müller GmbH"), ("040 77 88", "Kanzlei Behrens"), ("0711 3 14 15", "")]
memos = ["Angebot besprochen", "Rückruf", "Termin verschoben", "Rechnung", "Projekt Nord"]
lines = ["Datum      von       bis       Zeit     Einh.    DM    Telefonnummer", "-" * 69]
d, total, quarter = start, 0.0, (start.month - 1) // 3
while d <= today:
    if (d.month - 1) // 3 != quarter:
        lines += ["Gesamtgebühren: %7s DM" % ("%.2f" % (total + 1.44)).replace(".", ","), ""]
        total, quarter = 0.0, (d.month - 1) // 3
    for _ in range(random.choice([0, 1, 1, 2, 3])):
        number, name = random.choice(parties)
        secs = random.randint(20, 2400) * (1 + (d.month % 4))
        units = secs // 90 + 1
        charge = units * 0.12
        total += charge
        t = datetime.datetime.combine(d, datetime.time(random.randint(8, 21), random.randint(0, 59), random.randint(0, 59)))
        e = t + datetime.timedelta(seconds=secs)
        lines.append("%s %s  %s  %02d:%02d:%02d %5d %7s  %14s" % (
            t.strftime("%d.%m.%Y"), t.strftime("%H:%M:%S"), e.strftime("%H:%M:%S"),
            secs // 3600, secs // 60 % 60, secs % 60, units, ("%.2f" % charge).replace(".", ","), number))
        if name:
            lines.append("%-19s  %s" % (name, random.choice(memos)))
    d += datetime.timedelta(days=1)
lines.insert(40, "Notiz: Modem getauscht")
open(sys.argv[1], "wb").write(("\r\n".join(lines) + "\r\n").encode("cp1252"))
PY

xvfb_start 1600x1200x24 || fail "Xvfb did not start"
# A window manager, so that the windows have their frames and stand where they are put.
xvfb_window_manager
shot_start "$binary"

main=$(shot_window 'Gebührenwart')
sleep 1
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+u
sleep 0.5
xdotool key --clearmodifiers s
stats=$(shot_window 'Statistik')
sleep 1
xdotool windowmove "$main" 30 30
xdotool windowmove "$stats" 260 130
sleep 1.5

mkdir -p "$out"
# The window over the main window, as the user sees it.
shot_save root "$out/statistik.png"
convert "$out/statistik.png" -crop 1060x720+20+20 +repage "$out/statistik.png"
shot_save "$stats" "$out/statistik-monat.png"
xdotool windowfocus --sync "$stats"
xdotool key --clearmodifiers alt+p
sleep 0.5
# The second party's memo texts.
eval "$(xdotool getwindowgeometry --shell "$stats")"
xdotool mousemove $((X + 50)) $((Y + 96)) click 1
sleep 0.3
xdotool key --clearmodifiers alt+o
sleep 1
shot_save "$stats" "$out/statistik-partei.png"
xdotool key --clearmodifiers alt+b
sleep 0.5
shot_save "$stats" "$out/statistik-abrechnung.png"
xdotool key --clearmodifiers alt+d
sleep 1
# Hover the last bar for its figures.
eval "$(xdotool getwindowgeometry --shell "$stats")"
xdotool mousemove $((X + WIDTH - 120)) $((Y + HEIGHT - 150))
sleep 2.5
shot_save "$stats" "$out/statistik-diagramm.png"
