# shellcheck shell=bash
# X server for the scripts and script tests: source it, then
#   xvfb_start [WxHxD]      starts Xvfb on a free display (default 1024x768x24), exports
#                           DISPLAY and sets XVFB_PID; returns 1 when no server came up
#   xvfb_window NAME [PID] [SECONDS]
#                           prints the id of the first visible window whose name matches the
#                           regular expression NAME (of process PID, if given) once it is
#                           mapped; returns 1 after SECONDS (default 20) or once PID has ended
#   xvfb_window_manager [LOG]
#                           starts openbox on the server (its output to LOG, default none)
#                           and returns once it has taken the root window's supporting-WM
#                           property; returns 1 when three tries of 5 seconds did not bring
#                           it up; xvfb_stop ends it
#   xvfb_stop               ends the window manager and the server (safe to call twice)
#   xvfb_scratch            makes a scratch directory $work and an empty array pids; on
#                           exit it kills the pids, calls xvfb_stop and removes $work
# Xvfb chooses the display itself (-displayfd) and writes its number once it accepts
# clients: a guessed number could meet another test's server, and a loaded machine may take
# seconds to start one.
# -noreset: by default the server resets when its last client leaves, and while it does it
# refuses or drops a client that connects just then; a test that ends one program and
# starts the next (or a screenshot tool after the program) met that on a loaded machine,
# as "could not connect to display".

XVFB_PID=
XVFB_WM_PID=

xvfb_start() {
  local screen=${1:-1024x768x24} fd_file log display="" _
  fd_file=$(mktemp /tmp/dorsval-xvfb.XXXXXX)
  log=$fd_file.log
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fd_file" 2>"$log" &
  XVFB_PID=$!
  for _ in $(seq 300); do
    display=$(cat "$fd_file")
    [ -n "$display" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$fd_file"
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    cat "$log" >&2
    rm -f "$log"
    xvfb_stop
    return 1
  fi
  rm -f "$log"
  export DISPLAY=":$display"
}

xvfb_window() {
  local name=$1 pid=${2:-} seconds=${3:-20} win="" deadline
  local search=(xdotool search --onlyvisible --name "$name")
  # --all: both conditions; by default xdotool takes a window matching either.
  [ -n "$pid" ] && search=(xdotool search --all --onlyvisible --pid "$pid" --name "$name")
  deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -le "$deadline" ]; do
    win=$(LANG=C.UTF-8 "${search[@]}" 2>/dev/null | head -n 1) || true
    if [ -n "$win" ]; then
      echo "$win"
      return 0
    fi
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && return 1
    sleep 0.02
  done
  return 1
}

xvfb_window_manager() {
  local log=${1:-/dev/null} _
  # On a loaded machine openbox now and then fails to open a server that has only just come
  # up, and ends: it is started again. Going on without it would fail the caller later and
  # for another reason.
  for _ in 1 2 3; do
    openbox --sm-disable >"$log" 2>&1 &
    XVFB_WM_PID=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$XVFB_WM_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$XVFB_WM_PID" 2>/dev/null || true
    wait "$XVFB_WM_PID" 2>/dev/null || true
  done
  XVFB_WM_PID=
  echo "openbox did not start on $DISPLAY" >&2
  return 1
}

xvfb_stop() {
  if [ -n "$XVFB_WM_PID" ]; then
    kill "$XVFB_WM_PID" 2>/dev/null || true
    XVFB_WM_PID=
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  XVFB_PID=
}

xvfb_scratch() {
  work=$(mktemp -d)
  pids=()
  trap xvfb_scratch_end EXIT
}

xvfb_scratch_end() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
