#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the call monitor's picture for the documentation: the main window metering a call
# a router reported, with "Modem > Anrufmonitor…" open over it showing the connection.
#   scripts/screenshot-callmonitor.sh [--binary PATH] [--out FILE]
# Runs the built program (default build/dorsval) under Xvfb and openbox against the test's
# fake router on 127.0.0.1 (tests/fake_router.py) and saves docs/anrufmonitor.png.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${DORSVAL_BINARY:-$root/build/dorsval}
out=$root/docs/anrufmonitor.png

# shellcheck source=scripts/lib/screenshot.sh
source "$root/scripts/lib/screenshot.sh"
shot_options "[--binary PATH] [--out FILE]" binary out -- "$@"

binary=$(shot_binary "$binary" openbox python3 convert)
shot_workdir
shot_phonebook "$work/run/adressen.adr"
mkdir "$work/router"
python3 "$root/tests/fake_router.py" "$work/router" 2>"$work/router.log" <<'EOF' &
accept
mark connected
await dialog
send CALL;0;10;0891234567;089123456;SIP1;
sleep 0.5
send CONNECT;0;10;089123456;
await end
EOF
router=$!
for _ in $(seq 100); do
  [ -f "$work/router/port" ] && break
  sleep 0.05
done
[ -f "$work/router/port" ] || fail "the fake router did not start"
printf 'anrufmonitor.aktiv=true\nrouter.host=127.0.0.1\nanrufmonitor.port=%s\n' \
  "$(cat "$work/router/port")" >"$work/run/dorsval.conf"

xvfb_start 1600x1200x24 || fail "Xvfb did not start"
xvfb_window_manager
shot_start "$binary"
main=$(shot_window 'Gebührenwart')
for _ in $(seq 200); do
  [ -f "$work/router/mark-connected" ] && break
  sleep 0.05
done
[ -f "$work/router/mark-connected" ] || fail "the program did not connect to the fake router"
sleep 1
xdotool windowactivate --sync "$main"
xdotool key --clearmodifiers alt+o
sleep 0.5
xdotool key a
dialog=$(xvfb_window '^Anrufmonitor$') || fail "the dialog did not open"
# Beside the main window, so that the picture shows both.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool windowmove "$dialog" $((X + WIDTH + 16)) "$Y"
touch "$work/router/go-dialog"
sleep 5
import -window root "$work/screen.png" || fail "import could not grab the screen"
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -trim +repage -bordercolor black -border 8 -strip \
  -define png:exclude-chunks=date,time "$out" || fail "cannot write $out"
touch "$work/router/go-end"
kill "$router" 2>/dev/null || true
echo "$out ($(identify -format '%wx%h' "$out"))"
