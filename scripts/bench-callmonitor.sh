#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times the router's call monitor under Xvfb, each figure beside its floor in the same run:
#  1. from the CONNECT line written to the socket to the Start button's new caption on the
#     X server (bench/floor/callwatch.cpp watches its pixels), for the program and for a
#     bare Qt window whose button follows the same lines (bench/floor/floor.cpp);
#  2. the wake-ups (context switches of all threads, /proc/PID/task/*/status) of the program
#     connected to a silent router, of the program with the call monitor off, and of the
#     bare window, each over IDLE_SECONDS; then which system calls the program makes in
#     half as long again (strace).
# Prints a Markdown table. BUILD_DIR chooses the build, ROUNDS the calls, IDLE_SECONDS the
# quiet spell. Run it pinned to two cores: taskset -c 2,3 scripts/bench-callmonitor.sh
set -euo pipefail
if [ -z "${DORSVAL_BENCH_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || {
    echo "dbus-run-session is missing (Debian package dbus-daemon)"
    exit 1
  }
  DORSVAL_BENCH_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
rounds=${ROUNDS:-41}
idle_seconds=${IDLE_SECONDS:-60}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORSVAL_BENCHMARKS=ON \
  -DDORSVAL_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target dorsval dorsval_floor dorsval_callwatch >/dev/null
prog=$build/dorsval
floor=$build/bench/dorsval_floor
watch=$build/bench/dorsval_callwatch

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
work=$(mktemp -d /tmp/dorsval-bench-cm.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start || exit 1
mkdir -m 700 "$work/xdg"
run_env=(env -u QT_QPA_PLATFORM -u SESSION_MANAGER DISPLAY="$DISPLAY" LC_ALL=C.UTF-8
  XDG_RUNTIME_DIR="$work/xdg")

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# Context switches of all threads of PID so far.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}
# Per thread: name and switches, one line.
per_thread() {
  local t
  for t in /proc/"$1"/task/*; do
    printf '%s:%s ' "$(cat "$t/comm")" \
      "$(awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}' "$t/status")"
  done
}
# The button's rectangle in the window: Start's place in the 345 x 337 client under the
# menu bar.
rect_of() {
  local h
  h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  echo "8,$((72 + h - 337)),153,49"
}

# One case: NAME DIR PORT PROGRAM [VAR=VALUE...]. Times ROUNDS calls, then keeps the router
# silent for IDLE_SECONDS and counts the program's wake-ups meanwhile.
run_case() {
  local name=$1 dir=$2 port=$3 bin=$4 app win out before after
  shift 4
  (cd "$dir" && exec "${run_env[@]}" "$@" "$bin" >"$work/$name.log" 2>&1) &
  app=$!
  pids+=("$app")
  win=$(xvfb_window "." "$app" 20) || {
    cat "$work/$name.log" >&2
    echo "no window of $name" >&2
    exit 1
  }
  out=$work/$name.watch
  "$watch" --port "$port" --window "$win" --rect "$(rect_of "$win")" --rounds "$rounds" \
    --idle-ms $((idle_seconds * 1500 + 3000)) >"$out" &
  local w=$!
  until grep -q '^median_ms' "$out" 2>/dev/null; do
    kill -0 "$w" 2>/dev/null || {
      cat "$out" "$work/$name.log" >&2
      echo "the watch of $name ended early" >&2
      exit 1
    }
    sleep 0.2
  done
  sleep 1
  before=$(switches "$app")
  local threads_before
  threads_before=$(per_thread "$app")
  sleep "$idle_seconds"
  after=$(switches "$app")
  local threads_after
  threads_after=$(per_thread "$app")
  # Then what the program does meanwhile, traced (which itself costs switches).
  if [ "$name" = program ]; then
    strace_rc=0
    timeout $((idle_seconds / 2)) strace -f -qq -p "$app" -o "$work/strace.txt" 2>/dev/null ||
      strace_rc=$?
    # timeout ends it (124) after it watched the whole time.
    [ "$strace_rc" -eq 124 ] || {
      echo "strace could not watch the program ($strace_rc)" >&2
      exit 1
    }
  fi
  echo "$name: $(grep '^median_ms' "$out"); wake-ups over ${idle_seconds} s: $((after - before)) ($threads_before-> $threads_after)" >&2
  wait "$w"
  kill "$app"
  wait "$app" 2>/dev/null || true
  eval "${name}_median=\$(sed -n 's/^median_ms=\([0-9.]*\).*/\1/p' \"\$out\")"
  eval "${name}_range=\$(sed -n 's/^median_ms=[0-9.]* min_ms=\([0-9.]*\) max_ms=\([0-9.]*\)/\1 to \2/p' \"\$out\")"
  eval "${name}_wakeups=$((after - before))"
}

# The program: metering on, pointed at the watch; a phone book with the number it dials.
mkdir -p "$work/p" "$work/off"
p_port=$(free_port)
printf 'anrufmonitor.aktiv=true\nrouter.host=127.0.0.1\nanrufmonitor.port=%s\n' "$p_port" \
  >"$work/p/dorsval.conf"
printf '%s\r\n' 'Werkstatt' '0711 / 12 34' '0' >"$work/p/adressen.adr"
run_case program "$work/p" "$p_port" "$prog"
f_port=$(free_port)
run_case floor "$work" "$f_port" "$floor" FLOOR_ROUTER_PORT="$f_port"

# The program with the call monitor off, the same quiet spell.
(cd "$work/off" && exec "${run_env[@]}" "$prog" >"$work/off.log" 2>&1) &
off=$!
pids+=("$off")
xvfb_window "." "$off" 20 >/dev/null || exit 1
sleep 3
before=$(switches "$off")
sleep "$idle_seconds"
off_wakeups=$(($(switches "$off") - before))
echo "program, call monitor off: wake-ups over ${idle_seconds} s: $off_wakeups ($(per_thread "$off"))" >&2
kill "$off"

# What the program did while the router was silent.
calls=$(awk '{ $1 = ""; print }' "$work/strace.txt" | sed -n 's/^ *\([a-z_0-9]*\)(.*/\1/p' |
  sort | uniq -c | sort -rn | awk '{printf "%s %s, ", $1, $2}' | sed 's/, $//')

cat <<EOF
| figure | program | floor | goal | met? |
| --- | --- | --- | --- | --- |
| CONNECT written to "&Stop!" shown, median of $rounds | $program_median ms ($program_range) | $floor_median ms ($floor_range) (bare Qt window, a button following the lines) | < 50 ms | $(awk -v m="$program_median" 'BEGIN {print (m < 50) ? "yes" : "no"}') |
| wake-ups in ${idle_seconds} s, router connected and silent | $program_wakeups | $floor_wakeups (bare window connected) | no more than with the call monitor off | $([ "$program_wakeups" -le $((off_wakeups + 2)) ] && echo yes || echo no) |
| wake-ups in ${idle_seconds} s, call monitor off | $off_wakeups | — | — | — |

System calls of the program in $((idle_seconds / 2)) s more of it (strace -f): ${calls:-none}.
EOF
