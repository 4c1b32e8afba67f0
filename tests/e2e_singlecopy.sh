#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One copy per working directory, with the real program under Xvfb and a window manager:
# a second start in the same directory restores the running copy's minimised window (or
# raises its open dialog), ends with exit code 0 and touches no file; a second start right
# after the first waits until the first listens; a copy in another directory runs beside.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
xvfb_scratch
fail() {
  echo "FAILED: $*" >&2
  cat "$work/log" >&2
  [ -n "${SHOT:-}" ] && import -window root "$SHOT"
  exit 1
}
command -v openbox >/dev/null || fail "openbox is missing (scripts/setup.sh --tests installs it)"
xvfb_start || exit 1
xvfb_window_manager
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/a" "$work/b"

start() { # DIR -> pid in $pid
  (cd "$1" && exec env -u QT_QPA_PLATFORM LC_ALL=C "$bin" >>"$work/log" 2>&1) &
  pid=$!
  pids+=("$pid")
}
# Ends within 10 s; sets rc.
second() { # DIR [ENV...]
  local dir=$1
  shift
  rc=0
  (cd "$dir" && env -u QT_QPA_PLATFORM LC_ALL=C "$@" timeout 10 "$bin" >>"$work/log" 2>&1) || rc=$?
}
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
minimise() { # WIN: minimised, waiting until the window manager says so
  xdotool windowminimize "$1"
  for _ in $(seq 100); do
    hidden "$1" && return 0
    sleep 0.05
  done
  fail "the window did not minimise"
}
snapshot() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }

start "$work/a"
first=$pid
win=$(xvfb_window "^Geb.*renwart$" "$first") || fail "no window of the first copy"
sleep 0.5

# Minimised, then a second start in the same directory.
minimise "$win"
before=$(snapshot "$work/a")
second "$work/a" DESKTOP_STARTUP_ID="test-start_TIME$(date +%s)"
[ "$rc" -eq 0 ] || fail "the second start ended with $rc"
for _ in $(seq 50); do
  hidden "$win" || break
  sleep 0.1
done
hidden "$win" && fail "the second start did not restore the window"
[ "$(snapshot "$work/a")" = "$before" ] || fail "the second start touched a file"
kill -0 "$first" || fail "the first copy ended"

# Its open dialog comes to the front over the window.
xdotool windowactivate --sync "$win" key --clearmodifiers alt+i
xvfb_window "^Infos$" "$first" 10 >/dev/null || fail "the About box did not open"
minimise "$win"
second "$work/a"
[ "$rc" -eq 0 ] || fail "the second start with a dialog open ended with $rc"
active=
for _ in $(seq 50); do
  active=$(xdotool getactivewindow getwindowname 2>/dev/null || true)
  [ "$active" = Infos ] && break
  sleep 0.1
done
[ "$active" = Infos ] || fail "the About box is not the active window, '$active' is"
hidden "$win" && fail "the main window stayed minimised under its dialog"
xdotool key --clearmodifiers Escape

# Another directory: a copy of its own, running beside the first.
start "$work/b"
other=$pid
xvfb_window "^Geb.*renwart$" "$other" >/dev/null || fail "no window in the other directory"
[ -f "$work/b/dorsval.ini" ] || fail "the copy in the other directory made no settings: $(
  ls -la "$work/b"
  readlink /proc/$other/cwd
  ls -la "$work/a"
  for w in $(xdotool search --name Geb); do echo "$w $(xdotool getwindowpid $w 2>&1) $(xwininfo -id $w | grep -i map)"; done
  echo "first=$first other=$other"
)"
kill "$other" "$first"
wait "$other" "$first" 2>/dev/null || true

# Two starts in a row: the later one comes before the first listens, waits, and hands
# over (whichever took the lock first runs).
rm -rf "$work/a"/*
start "$work/a"
p1=$pid
start "$work/a"
p2=$pid
ended=
for _ in $(seq 300); do
  for p in $p1 $p2; do kill -0 "$p" 2>/dev/null || ended=$p; done
  [ -n "$ended" ] && break
  sleep 0.05
done
[ -n "$ended" ] || fail "neither of two starts in a row ended"
rc=0
wait "$ended" || rc=$?
[ "$rc" -eq 0 ] || fail "the start that handed over ended with $rc"
first=$p1
[ "$ended" = "$p1" ] && first=$p2
xvfb_window "^Geb.*renwart$" "$first" >/dev/null || fail "no window after two starts in a row"
[ "$(xdotool search --onlyvisible --name '^Geb.*renwart$' | wc -l)" -eq 1 ] ||
  fail "two windows after two starts in a row"
kill "$first"
wait "$first" 2>/dev/null || true

# A crash leaves nothing locked: the next start runs.
start "$work/a"
first=$pid
xvfb_window "^Geb.*renwart$" "$first" >/dev/null || fail "no window"
kill -KILL "$first"
wait "$first" 2>/dev/null || true
start "$work/a"
xvfb_window "^Geb.*renwart$" "$pid" >/dev/null || fail "no window after a crashed copy"
echo ok
