#!/usr/bin/env bash
# Starts the built program under Xvfb in an empty directory as a user would, finds its
# window, presses "&Ende" by its mnemonic and checks the exit code and the files.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
work=$(mktemp -d)
trap 'xvfb_stop; rm -rf "$work"' EXIT
xvfb_start || exit 1
display=$DISPLAY

cd "$work"
env -u QT_QPA_PLATFORM DISPLAY="$display" LC_ALL=C "$bin" &
app=$!
win=$(xvfb_window "^Geb.*renwart$" "$app") || win=""
[ -n "$win" ] || {
  echo "window not found"
  kill "$app"
  exit 1
}
sleep 0.5
DISPLAY="$display" xdotool windowactivate --sync "$win" 2>/dev/null || DISPLAY="$display" xdotool windowfocus "$win"
DISPLAY="$display" xdotool key --window "$win" alt+e
status=0
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  echo "program did not end"
  kill "$app"
  exit 1
fi
wait "$app" || status=$?
[ "$status" -eq 0 ] || {
  echo "exit code $status"
  exit 1
}

expected=$(printf '2\r\nPulse\r\n\r\nxdg-open\r\n   0.00\r\nlogbuch.txt\r\nadressen.adr\r\ntrue\r\nfalse\r\ntrue\r\nfalse\r\n')
[ "$(cat dorsval.ini)" = "$expected" ] || {
  echo "dorsval.ini:"
  od -c dorsval.ini
  exit 1
}
[ -f logbuch.txt ] && [ -f adressen.adr ] && [ ! -s adressen.adr ] || {
  ls -la
  exit 1
}
head -c 14 logbuch.txt | grep -q '^Datum      von' || {
  echo "logbook header"
  exit 1
}
echo "end-to-end: window found, Ende by Alt+E, exit 0, files written"
