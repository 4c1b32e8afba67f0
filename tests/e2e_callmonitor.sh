#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under Xvfb and a window manager, metering the calls a fake router on
# 127.0.0.1 (tests/fake_router.py) plays with real pauses: answered, unanswered, incoming,
# two at once, the router lost mid-call and back (its one error box left open while the
# call's end comes), garbage and a flood, and a last call after them. Checks the logbook
# lines, the title the window shows during and after a call, the error box, and the total
# Ende saves. SHOT=DIR keeps screenshots of the window at each step.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=scripts/lib/xvfb.sh
source "$here/../scripts/lib/xvfb.sh"
xvfb_scratch
fail() {
  echo "FAILED: $*" >&2
  echo "--- fake router" >&2
  cat "$work/router.log" >&2 || true
  echo "--- program" >&2
  cat "$work/out.log" >&2 || true
  echo "--- logbook" >&2
  cat "$work/run/logbuch.txt" >&2 || true
  [ -n "${SHOT:-}" ] && import -window root "$SHOT/failed.png"
  exit 1
}
for tool in python3 openbox xprop xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done
xvfb_start || exit 1
xvfb_window_manager
mkdir -m 700 "$work/home"
mkdir "$work/run" "$work/router"

# The scenario: one pause a step, as a router sends them.
cat >"$work/scenario" <<'EOF'
accept
mark connected
await idle
# Answered: the phone book's number and region, metered with the router's 3 s.
send CALL;0;10;0891234567;07111234;SIP1;
sleep 1
send CONNECT;0;10;07111234;
sleep 2
mark answered
sleep 1
send DISCONNECT;0;3;
sleep 1
# Not answered, and an incoming call answered: neither is metered.
send CALL;1;10;0891234567;030555;SIP1;
sleep 1.5
send DISCONNECT;1;0;
sleep 0.3
send RING;2;0301234567;0891234567;SIP1;
sleep 0.3
send CONNECT;2;10;0301234567;
sleep 1.5
send DISCONNECT;2;1;
sleep 0.3
# Two at once: the second is logged at its end, the first goes on.
send CALL;0;10;0891234567;07111234;SIP1;
sleep 0.3
send CONNECT;0;10;07111234;
sleep 1
send CALL;1;11;0891234567;030555;SIP2;
sleep 0.3
send CONNECT;1;11;030555;
sleep 2
send DISCONNECT;1;2;
sleep 1.7
send DISCONNECT;0;5;
sleep 1
# The router lost mid-call and back after two refused tries: the call's end still counts.
send CALL;3;10;0891234567;07111234;SIP1;
sleep 0.3
send CONNECT;3;10;07111234;
sleep 1
drop
mark dropped
sleep 2.5
accept
mark back
sleep 1.5
send DISCONNECT;3;5;
mark lost-ended
await box-gone
# Garbage, a line over 4 KiB and a flood for ids never seen: nothing of it is a call.
raw \x01\x02\xff\xfe;;;\r\n\n;CALL;;\n
long 5000 CALL;9;10;0891234567;0711;SIP1;
flood 2000 CALL;9;10;0891234567;0711;SIP1;
flood 20000 CONNECT;7;10;0711;
flood 20000 DISCONNECT;8;99;
sleep 0.5
# A last call after all that: still listening, at once.
send CALL;4;10;0891234567;+4930555;SIP1;
sleep 0.3
send CONNECT;4;10;+4930555;
sleep 2
send DISCONNECT;4;2;
sleep 1
mark done
# Connected until the program has ended.
await end
EOF
python3 "$here/fake_router.py" "$work/router" <"$work/scenario" 2>"$work/router.log" &
router=$!
pids+=("$router")
for _ in $(seq 100); do
  [ -f "$work/router/port" ] && break
  sleep 0.05
done
port=$(cat "$work/router/port") || fail "the fake router did not start"
printf 'anrufmonitor.aktiv=true\nrouter.host=127.0.0.1\nanrufmonitor.port=%s\n' "$port" \
  >"$work/run/dorsval.conf"
printf '%s\r\n' 'Werkstatt' '0711 / 12 34' '0' 'Oma' '030-555' '3' >"$work/run/adressen.adr"

# A clean environment but for the sanitizers' options, whose suppressions a sanitized build
# needs.
(cd "$work/run" && exec env -i PATH=/usr/bin:/bin HOME="$work/home" DISPLAY="$DISPLAY" \
  LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/home" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$bin" >"$work/out.log" 2>&1) &
app=$!
pids+=("$app")
win=$(xvfb_window "^Geb.*renwart$" "$app") || fail "no main window"

# Waits up to SECONDS (default 15) for the router's mark NAME.
await_mark() {
  local deadline=$((SECONDS + ${2:-15}))
  until [ -f "$work/router/mark-$1" ]; do
    kill -0 "$router" 2>/dev/null || fail "the fake router ended before $1"
    [ "$SECONDS" -le "$deadline" ] || fail "no $1 from the fake router"
    sleep 0.02
  done
}
go() { touch "$work/router/go-$1"; }
title() { xprop -id "$win" _NET_WM_ICON_NAME | sed -n 's/^_NET_WM_ICON_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
shot() { [ -z "${SHOT:-}" ] || import -window "${2:-$win}" "$SHOT/$1.png"; }
records() { tail -n +3 "$work/run/logbuch.txt" | tr -d '\r'; }
# Waits up to 5 s for the logbook to hold N records.
await_records() {
  for _ in $(seq 250); do
    [ "$(records | wc -l)" -ge "$1" ] && return 0
    sleep 0.02
  done
  fail "the logbook has $(records | wc -l) records, not $1"
}
# The windows of the program besides the main window.
others() { xdotool search --all --onlyvisible --pid "$app" --name '.' 2>/dev/null | grep -vx "$win" || true; }

await_mark connected 20
sleep 0.5
shot idle
go idle

await_mark answered
[[ "$(title)" =~ ^00:00:0[1-3],\ 0,12$ ]] || fail "title during the call: '$(title)'"
shot metering
await_records 1
for _ in $(seq 50); do
  [ "$(title)" = Telefon ] && break
  sleep 0.02
done
[ "$(title)" = Telefon ] || fail "title after the call: '$(title)'"

await_mark dropped 30
# The first failure after a good connection: one error box, the meter going on.
box=
for _ in $(seq 100); do
  box=$(others | head -n 1)
  [ -n "$box" ] && break
  sleep 0.05
done
[ -n "$box" ] || fail "no error box when the router went away"
await_mark lost-ended 20
# The call's end came while the box was open, and no second box.
await_records 4
[ "$(others | wc -l)" -eq 1 ] || fail "more than one box: $(others | wc -l)"
shot lost "$box"
[ -z "${SHOT:-}" ] || import -window root "$SHOT/lost-screen.png"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Return
for _ in $(seq 100); do
  [ -z "$(others)" ] && break
  sleep 0.05
done
[ -z "$(others)" ] || fail "the error box did not close"
go box-gone

await_mark done 60
shot done
expected='00:00:03     1    0,12    0711 / 12 34
00:00:02     1    0,12         030-555
00:00:05     1    0,12    0711 / 12 34
00:00:05     1    0,12    0711 / 12 34
00:00:02     1    0,12         030-555'
got=$(records | cut -c 32-)
[ "$got" = "$expected" ] || fail "logbook records:
$got
expected:
$expected"
# Start and end of each record: today's date, the end after the start.
today=$(date +%d.%m.%Y)
while read -r d from to _; do
  [ "$d" = "$today" ] || [ "$d" = "$(date -d yesterday +%d.%m.%Y)" ] || fail "date $d"
  [[ "$from" =~ ^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ && "$to" =~ ^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ ]] ||
    fail "times $from $to"
done < <(records)

xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key alt+e
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end at Ende"
wait "$app" || fail "exit code $?"
go end
total=$(sed -n 5p "$work/run/dorsval.ini" | tr -d '\r')
[ "$total" = "   0.60" ] || fail "total saved: '$total'"
grep -q . "$work/out.log" && fail "the program printed: $(head -c 500 "$work/out.log")"
echo "end-to-end: 5 calls metered from the fake router (answered, two at once, router lost and back, after garbage and a flood); unanswered and incoming not; total 0.60"
