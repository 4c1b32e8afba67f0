#!/usr/bin/env bash
# Starts the built program under Xvfb in an empty directory as a user would, finds its
# window, presses "&Ende" by its mnemonic and checks the exit code and the files.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# Xvfb picks a free display and writes its number once it accepts clients: a random number
# could meet another test's server, and a loaded machine may take seconds to start one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display=""
for _ in $(seq 300); do
  display=$(cat "$work/display")
  [ -n "$display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=":$display"

cd "$work"
env -u QT_QPA_PLATFORM DISPLAY="$display" LC_ALL=C "$bin" &
app=$!
win=""
for _ in $(seq 100); do
  win=$(DISPLAY="$display" xdotool search --name "^Geb.*renwart$" 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "window not found"; kill "$app"; exit 1; }
sleep 0.5
DISPLAY="$display" xdotool windowactivate --sync "$win" 2>/dev/null || DISPLAY="$display" xdotool windowfocus "$win"
DISPLAY="$display" xdotool key --window "$win" alt+e
status=0
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then echo "program did not end"; kill "$app"; exit 1; fi
wait "$app" || status=$?
[ "$status" -eq 0 ] || { echo "exit code $status"; exit 1; }

expected=$(printf '2\r\nPulse\r\n\r\nxdg-open\r\n   0.00\r\nlogbuch.txt\r\nadressen.adr\r\ntrue\r\nfalse\r\ntrue\r\nfalse\r\n')
[ "$(cat dorsval.ini)" = "$expected" ] || { echo "dorsval.ini:"; od -c dorsval.ini; exit 1; }
[ -f logbuch.txt ] && [ -f adressen.adr ] && [ ! -s adressen.adr ] || { ls -la; exit 1; }
head -c 14 logbuch.txt | grep -q '^Datum      von' || { echo "logbook header"; exit 1; }
echo "end-to-end: window found, Ende by Alt+E, exit 0, files written"
