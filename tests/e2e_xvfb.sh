#!/usr/bin/env bash
# Starts the built program under Xvfb in an empty directory as a user would, finds its
# window, presses "&Ende" by its mnemonic and checks the exit code and the files.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
work=$(mktemp -d)
trap 'kill "${watcher:-}" 2>/dev/null || true; xvfb_stop; rm -rf "$work" "${notices:-}"' EXIT
xvfb_start || exit 1
display=$DISPLAY

# Sets win to the main window of the program $app once it shows, or fails.
main_window() {
  win=$(xvfb_window "^Geb.*renwart$" "$app") || {
    echo "window not found"
    kill "$app"
    exit 1
  }
}
# Sets status to the exit code of the program $app once it ends, within 10 s; fails with
# "program did not end" and WHEN otherwise.
await_end() {
  status=0
  for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$app" 2>/dev/null; then
    echo "program did not end$1"
    kill "$app"
    exit 1
  fi
  wait "$app" || status=$?
}

cd "$work"
# A launcher's start-up notification ends when the window shows.
notices=$(mktemp)
DISPLAY="$display" xev -root -event property >"$notices" 2>&1 &
watcher=$!
sleep 0.3
env -u QT_QPA_PLATFORM DISPLAY="$display" LC_ALL=C DESKTOP_STARTUP_ID=dorsval-e2e_TIME0 "$bin" &
app=$!
main_window
sleep 0.5
grep -q '_NET_STARTUP_INFO' "$notices" || {
  echo "the start-up notification was not ended"
  exit 1
}
DISPLAY="$display" xdotool windowactivate --sync "$win" 2>/dev/null || DISPLAY="$display" xdotool windowfocus "$win"
DISPLAY="$display" xdotool key --window "$win" alt+e
await_end ""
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
echo "end-to-end: window found, start-up notification ended, Ende by Alt+E, exit 0, files written"

# Without a display the program ends at once with one line and exit code 1, touching no
# file; when the X server goes away under it, the same (and no line of Xlib's after it).
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
snapshot() { (cd "$work" && for f in dorsval.ini adressen.adr logbuch.txt; do cksum "$f"; done); }
before=$(snapshot)
one_line_exit_1() {
  local what=$1 status=$2 err=$3
  [ "$status" -eq 1 ] || {
    echo "$what: exit code $status"
    cat "$err"
    exit 1
  }
  [ "$(wc -l <"$err")" -eq 1 ] && grep -q '^dorsval: Anzeige ' "$err" || {
    echo "$what: not one line of the program's own on stderr:"
    cat "$err"
    exit 1
  }
  [ "$(snapshot)" = "$before" ] || {
    echo "$what: files changed"
    exit 1
  }
  echo "$what: exit 1, \"$(cat "$err")\""
}
for shown in "" ":4711"; do
  status=0
  if [ -z "$shown" ]; then
    env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C "$bin" 2>"$work/err" >/dev/null || status=$?
  else
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$shown" LC_ALL=C "$bin" 2>"$work/err" >/dev/null || status=$?
  fi
  one_line_exit_1 "no display${shown:+ at $shown}" "$status" "$work/err"
done

env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" LC_ALL=C "$bin" 2>"$work/err" >/dev/null &
app=$!
main_window
xvfb_stop
await_end " when the X server went away"
one_line_exit_1 "X server gone" "$status" "$work/err"
