#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One copy per directory against other local users, with the real program under Xvfb and a
# window manager, each user a real one (setpriv): another user's flock on the victim's data
# directory does not block the start; in a world-writable runtime directory another user's
# socket under the predictable name never receives the hand-over, which reaches the
# victim's own copy; without any private runtime directory the program runs and says so in
# a box and on stderr; a start refused because the running copy does not answer says so
# in a box as well as on stderr; a socket of another user in the victim's own runtime
# directory (root's, the only one who can put it there) receives nothing.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root to run as other users; skipped"
  exit 0
fi
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
xvfb_scratch
squatted=
cleanup() {
  [ -n "$squatted" ] && rm -rf "$squatted"
  xvfb_scratch_end
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  cat "$work"/*.log >&2 2>/dev/null || true
  exit 1
}
for tool in openbox xdotool xprop flock /usr/bin/python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done
xvfb_start || exit 1
xvfb_window_manager
chmod 755 "$work"
# The build may lie under a directory closed to those users: the program is copied out.
cp "$bin" "$work/dorsval"
chmod 755 "$work/dorsval"

as() { # USER ARGS...: runs ARGS as USER (and its group), no supplementary groups
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "$@"
}
# A directory of USER's (mode MODE) at PATH.
own_dir() { # USER MODE PATH
  mkdir -p "$3"
  chown "$1:$(id -g "$1")" "$3"
  chmod "$2" "$3"
}
# The program as USER in DIR, with the runtime directory RUN ("" leaves it unset); its pid
# in $pid. No session bus to reach: the bus of the test belongs to root.
start() { # USER DIR RUN LOG
  local run=()
  [ -n "$3" ] && run=(XDG_RUNTIME_DIR="$3")
  (cd "$2" && exec setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups \
    env -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM "${run[@]}" HOME="$2" LC_ALL=C.UTF-8 \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$work/dorsval" >>"$4" 2>&1) &
  pid=$!
  pids+=("$pid")
}
# The same, waiting for its end within 20 s: its exit status in $rc.
start_wait() { # USER DIR RUN LOG
  start "$@"
  rc=0
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "a start in $2 did not end within 20 s"
  wait "$pid" || rc=$?
}
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
minimise() {
  xdotool windowminimize "$1"
  for _ in $(seq 100); do
    hidden "$1" && return 0
    sleep 0.05
  done
  fail "the window did not minimise"
}
stop() { # PID
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# The name a copy of the program gives its lock and socket for DIR.
copy_name() { # DIR
  local dev ino
  read -r dev ino < <(stat -c '%d %i' "$1")
  printf 'dorsval-%x-%x' "$dev" "$ino"
}

# A socket of USER at PATH that answers every request "ok", as a running copy does, and
# writes what it received to LOG; returns once it listens.
fake_copy() { # USER PATH LOG
  as "$1" /usr/bin/python3 - "$2" "$3" <<'PY' >"$3.out" 2>&1 &
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
s.listen()
open(sys.argv[2], "wb").close()
while True:
    c, _ = s.accept()
    with open(sys.argv[2], "ab") as log:
        log.write(c.recv(4096))
    c.sendall(b"ok\n")
    c.close()
PY
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "$3" ] && return 0
    sleep 0.05
  done
  fail "the socket at $2 did not come up: $(cat "$3.out")"
}
# A process holding an flock on each PATH (a lock file is made) until it is killed: one
# process, so that killing it ends the locks.
hold_locks() { # USER PATH...
  local user=$1 script="" fd=3 p
  shift
  for p in "$@"; do
    if [ -d "$p" ]; then script+="exec $fd<'$p' && "; else script+="exec $fd<>'$p' && "; fi
    script+="flock -x $fd && "
    fd=$((fd + 1))
  done
  as "$user" sh -c "${script}touch '$work/marks/locked' && exec sleep 120" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "$work/marks/locked" ] && break
    sleep 0.05
  done
  [ -e "$work/marks/locked" ] || fail "the locks on $* were not taken"
  rm -f "$work/marks/locked"
}

victim=nobody
attacker=daemon
own_dir "$victim" 700 "$work/vrun"
own_dir "$attacker" 755 "$work/att"
mkdir -m 1777 "$work/marks"

# 1. The attacker's flock on the victim's readable data directory blocks nothing.
own_dir "$victim" 755 "$work/data1"
hold_locks "$attacker" "$work/data1"
start "$victim" "$work/data1" "$work/vrun" "$work/1.log"
first=$pid
xvfb_window "^Geb.*renwart$" "$first" >/dev/null ||
  fail "another user's flock on the data directory kept the window away"
lock="$work/vrun/$(copy_name "$work/data1").lock"
[ -f "$lock" ] || fail "no lock file $lock"
as "$attacker" flock -n "$lock" true 2>/dev/null &&
  fail "the other user could take the lock file"
stop "$first"
echo "another user's flock on the directory: the start went on"

# 2. A world-writable runtime directory with the other user's socket under the name: the
# victim's copies hand over through a private directory of their own.
mkdir -m 1777 "$work/shared"
own_dir "$victim" 755 "$work/data2"
trap_socket="$work/shared/$(copy_name "$work/data2").socket"
fake_copy "$attacker" "$trap_socket" "$work/att/requests"
[ -S "$trap_socket" ] || fail "the other user's socket is not there"
start "$victim" "$work/data2" "$work/shared" "$work/2.log"
first=$pid
win=$(xvfb_window "^Geb.*renwart$" "$first") || fail "no window with a shared runtime directory"
sleep 0.5
minimise "$win"
start_wait "$victim" "$work/data2" "$work/shared" "$work/2b.log"
[ "$rc" -eq 0 ] || fail "the second start ended with $rc"
for _ in $(seq 50); do
  hidden "$win" || break
  sleep 0.1
done
hidden "$win" && fail "the second start did not bring the victim's own window forward"
[ -s "$work/att/requests" ] && fail "the other user received: $(cat "$work/att/requests")"
grep -q 'dorsval:' "$work/2.log" && fail "the first copy complained: $(cat "$work/2.log")"
stop "$first"
echo "a shared runtime directory: the hand-over reached the victim's own copy only"

# 3. No private place at all (the runtime directory shared, the one under /tmp taken by
# the other user): the program runs, and says so in a box and on stderr. Other users here,
# so that no other test's /tmp directory is touched.
victim=daemon
attacker=nobody
squatted=/tmp/dorsval-$(id -u "$victim")
rm -rf "$squatted"
as "$attacker" mkdir -m 777 "$squatted"
own_dir "$victim" 755 "$work/data3"
start "$victim" "$work/data3" "$work/shared" "$work/3.log"
first=$pid
xvfb_window "^Geb.*renwart$" "$first" >/dev/null || fail "no window without a private directory"
box=$(xvfb_window "^Information$" "$first" 25) || fail "no box says the hand-over is missing"
[ -n "${SHOT:-}" ] && import -window root "$SHOT"
grep -q 'dorsval: Kein privates Laufzeitverzeichnis' "$work/3.log" ||
  fail "stderr does not say so: $(cat "$work/3.log")"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
stop "$first"
rm -rf "$squatted"
squatted=
echo "no private runtime directory: the program runs and says so"

# 4. The user's own copy holds the lock and does not answer: the start is refused with a
# box as well as the line on stderr (the directory itself is locked too, as it was locked
# before the lock moved into the runtime directory).
mkdir -m 700 "$work/run4"
mkdir "$work/data4"
lock="$work/run4/$(copy_name "$work/data4").lock"
hold_locks root "$lock" "$work/data4"
(cd "$work/data4" && exec env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/run4" LC_ALL=C.UTF-8 \
  "$work/dorsval" >"$work/4.log" 2>&1) &
pid=$!
pids+=("$pid")
box=$(xvfb_window "^Dorsval$" "$pid" 25) || fail "a refused start showed no box"
grep -qx 'dorsval: In diesem Verzeichnis läuft schon eine Kopie, die nicht antwortet.' \
  "$work/4.log" || fail "stderr: $(cat "$work/4.log")"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
rc=0
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pid" || rc=$?
[ "$rc" -eq 1 ] || fail "the refused start ended with $rc, not 1"
[ -z "$(ls -A "$work/data4")" ] || fail "the refused start made files: $(ls -A "$work/data4")"
echo "a copy that does not answer: the start says so in a box and on stderr, exit 1"

# 5. The victim's lock file held and a socket beside it made by someone else (only root can
# reach into that directory; the data directory is locked too, as the lock was before it
# moved): the victim's start checks who answers and hands over nothing.
victim=nobody
own_dir "$victim" 755 "$work/data5"
name=$(copy_name "$work/data5")
as "$victim" touch "$work/vrun/$name.lock"
hold_locks root "$work/vrun/$name.lock" "$work/data5"
fake_copy root "$work/vrun/$name.socket" "$work/requests5"
start "$victim" "$work/data5" "$work/vrun" "$work/5.log"
box=$(xvfb_window "^Dorsval$" "$pid" 25) || fail "the start with a foreign socket showed no refusal"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 1 ] || fail "the start with a foreign socket ended with $rc, not 1"
grep -q activate "$work/requests5" && fail "the foreign socket received: $(cat "$work/requests5")"
echo "a socket of another user in the runtime directory: nothing handed over"
echo ok
