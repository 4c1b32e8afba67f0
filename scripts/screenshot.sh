#!/usr/bin/env bash
# Takes a screenshot of the main window metering a call, for the documentation.
#   scripts/screenshot.sh [--scale N] [--binary PATH] [--out FILE]
# Runs the built program (default build/dorsval, or DORSVAL_BINARY) under Xvfb in a fresh
# working directory holding a small phone book, presses Start, waits until a few seconds
# are metered and saves the window as docs/screenshot.png; --scale 2 sets
# QT_SCALE_FACTOR=2 and saves docs/screenshot-200.png.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${DORSVAL_BINARY:-$root/build/dorsval}
scale=1
out=
wait_s=5

# shellcheck source=scripts/lib/screenshot.sh
source "$root/scripts/lib/screenshot.sh"
shot_options "[--scale N] [--binary PATH] [--out FILE]" scale binary out -- "$@"

[[ "$scale" =~ ^[1-9][0-9]*$ ]] || fail "--scale takes a whole factor (1, 2, 3, ...)"
if [ -z "$out" ]; then
  if [ "$scale" -eq 1 ]; then
    out=$root/docs/screenshot.png
  else
    out=$root/docs/screenshot-$((scale * 100)).png
  fi
fi
binary=$(shot_binary "$binary")

shot_workdir
shot_phonebook "$work/run/adressen.adr"

xvfb_start 1600x1200x24 || fail "Xvfb did not start"

shot_start "$binary" QT_SCALE_FACTOR="$scale"
win=$(shot_window 'Gebührenwart')

sleep 1
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+s
sleep "$wait_s"
kill -0 "$app_pid" 2>/dev/null || {
  cat "$work/out.log" >&2
  fail "the program ended before the screenshot"
}

mkdir -p "$(dirname "$out")"
shot_save "$win" "$out"
