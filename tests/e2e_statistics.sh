#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The statistics window in the built program under Xvfb, as a user opens it: with a FIFO
# as the logbook it says so and "Datei > beenden" ends the program within a second; at
# 200 % on a 1280x1024 screen it opens within the screen, at 100 % at its own size.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
xvfb_scratch

fail() {
  echo "$*"
  exit 1
}

# Starts the program in $1 with the environment given after it; sets app and main.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec env -u QT_QPA_PLATFORM LC_ALL=C "$@" "$bin") 2>"$work/err" &
  app=$!
  pids+=("$app")
}
main_window() {
  main=$(xvfb_window "renwart$" "$app") || fail "main window not found: $(cat "$work/err")"
}
# "Logbuch > Statistik…" by its mnemonics; sets stats.
open_statistics() {
  xdotool windowfocus --sync "$main"
  xdotool key --clearmodifiers alt+u
  sleep 0.4
  xdotool key --clearmodifiers s
  stats=$(xvfb_window "^Statistik$" "$app") || fail "statistics window not found"
  sleep 1
}

xvfb_start 1280x1024x24 || exit 1

# --- A FIFO as the logbook ---------------------------------------------------------------
mkdir "$work/fifo"
mkfifo "$work/fifo/logbuch.txt"
start "$work/fifo"
# The start-up's own check: "Dateizugriff verweigert." in the standard error box.
box=$(xvfb_window "^Dorsval$" "$app") || fail "no error box at start"
# xdotool may report the box gone before it is done with it.
xdotool key --window "$box" Return 2>/dev/null || true
main_window
open_statistics
xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers alt+d
sleep 0.5
xdotool key --clearmodifiers b
for _ in $(seq 20); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$app" 2>/dev/null && fail "the program did not end within a second of \"beenden\""
wait "$app" || fail "exit code $?"

# --- The window on the screen, at 200 % and at 100 % ----------------------------------------
xvfb_window_manager || fail "no window manager"
mkdir "$work/log"
printf 'Datum      von       bis       Zeit     Einh.    DM    Telefonnummer\r\n' >"$work/log/logbuch.txt"
for scale in 2 1; do
  start "$work/log" QT_SCALE_FACTOR=$scale
  main_window
  sleep 1
  open_statistics
  # Where the client area is on the screen (xdotool counts the frame's offset twice).
  info=$(xwininfo -id "$stats")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
  echo "at $scale: ${WIDTH}x$HEIGHT at $X,$Y"
  if [ "$scale" = 2 ]; then
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
      fail "at 200 % the window is not on the screen: ${WIDTH}x$HEIGHT at $X,$Y"
  else
    [ "$WIDTH" = 760 ] && [ "$HEIGHT" = 520 ] || fail "at 100 % the window is ${WIDTH}x$HEIGHT"
  fi
  kill "$app"
  wait "$app" 2>/dev/null || true
done
echo ok
