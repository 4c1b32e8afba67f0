#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Dialling without a modem in the built program under Xvfb, as a user does it: the router's
# password typed into "Modem > Router…" goes to a real secret store (GNOME Keyring on this
# test's own session bus), "&Wählen" dials through the fake TR-064 router on 127.0.0.1
# (Escape hangs up, OK leads to the question), then through a fake tel: handler registered
# in a temporary XDG data directory; afterwards the password is in no file under the test's
# directory. SHOTS=DIR keeps screenshots of the new dialogs there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=${DORSVAL_BINARY:?}

# A session bus of this test's own, so that the keyring below is the only secret store.
if [ -z "${E2E_ROUTER_BUS:-}" ]; then
  exec env E2E_ROUTER_BUS=1 dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

# shellcheck source=scripts/lib/xvfb.sh
source "$here/../scripts/lib/xvfb.sh"
xvfb_scratch
xvfb_start || exit 1

fail() {
  exec >&2
  echo "$*"
  [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/failed.png"
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  window: $(xdotool getwindowname "$w")"
  done
  [ -f "$work/record" ] && sed 's/^/  router: /' "$work/record"
  exit 1
}

export HOME=$work/home XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config
export XDG_DATA_DIRS=$work/xdg/none XDG_CONFIG_DIRS=$work/xdg/none XDG_CACHE_HOME=$work/xdg/cache
export XDG_RUNTIME_DIR=$work/runtime BROWSER=false
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$work/dir"
mkdir -m 700 "$XDG_RUNTIME_DIR"
password=Geheim-e2e-4711

# The secret store, unlocked with a password of its own on its standard input.
eval "$(printf 'keyring-pw' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon forks; it ends with this test's bus.

# The fake router.
/usr/bin/python3 "$here/fake_tr064.py" "$work/record" --user dorsval --password "$password" \
  >"$work/port" &
pids+=($!)
for _ in $(seq 50); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the fake router did not start"

# The fake tel: handler.
cat >"$work/fake-phone.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$work/phoned"
EOF
chmod +x "$work/fake-phone.sh"
cat >"$XDG_DATA_HOME/applications/fake-phone.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Fake phone
Exec=$work/fake-phone.sh %u
MimeType=x-scheme-handler/tel;
EOF
printf '[Default Applications]\nx-scheme-handler/tel=fake-phone.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

cd "$work/dir"
printf 'waehlen.ueber=router\nrouter.host=127.0.0.1:%s\nrouter.benutzer=dorsval\n' "$port" \
  >dorsval.conf
env -u QT_QPA_PLATFORM LC_ALL=C "$bin" &
app=$!
pids+=("$app")
win=$(xvfb_window "^Geb.*renwart$" "$app") || fail "main window not found"

# Waits for a window named $1 of the program and gives it the keyboard.
focus() {
  local w
  # Message boxes carry no process id: found by name alone.
  w=$(xvfb_window "$1" "" 10) || fail "no window \"$1\""
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  sleep 0.3
  echo "$w"
}
shot() {
  [ -n "${SHOTS:-}" ] || return 0
  mkdir -p "$SHOTS"
  import -window root "$SHOTS/$1.png"
}
# The record of the fake router holds $1 lines within 10 s.
records() {
  for _ in $(seq 100); do
    [ "$(wc -l <"$work/record" 2>/dev/null || echo 0)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the router recorded fewer than $1 actions"
}

# Modem > Router…: the password into the secret store.
focus "^Geb.*renwart$" >/dev/null
xdotool key alt+o
sleep 0.3
xdotool key e
focus "^Router$" >/dev/null
xdotool key alt+p
xdotool type --delay 20 "$password"
shot router-dialog
xdotool key Return
sleep 1
xvfb_window "^Router$" "$app" 1 >/dev/null 2>&1 && fail "the router dialog stayed open"

# The number, then Wählen: Escape at the take-over dialog hangs up.
focus "^Geb.*renwart$" >/dev/null
xdotool mousemove --window "$win" 268 198 click 1
xdotool key ctrl+a
xdotool type --delay 20 "030 1234"
xdotool key alt+w
focus "^Best.*tigen$" >/dev/null
xdotool key j
focus "^W.*hle 030 1234$" >/dev/null
shot take-over
records 1
xdotool key Escape
records 2
[ "$(cat "$work/record")" = "$(printf 'X_AVM-DE_DialNumber 0301234\nX_AVM-DE_DialHangup')" ] ||
  fail "Escape did not hang up"

# Again, the password now from the secret store: OK, then the question whether reached.
focus "^Geb.*renwart$" >/dev/null
xdotool key alt+w
focus "^Best.*tigen$" >/dev/null
xdotool key j
focus "^W.*hle 030 1234$" >/dev/null
records 3
xdotool key Return
focus "^Best.*tigen$" >/dev/null
shot reached
xdotool key n
sleep 0.5
[ "$(tail -n 1 "$work/record")" = "X_AVM-DE_DialNumber 0301234" ] || fail "second dial"
xvfb_window "^Router-Passwort$" "$app" 1 >/dev/null 2>&1 && fail "the password was asked again"

# Through the desktop: Modem > über den Desktop (tel:).
focus "^Geb.*renwart$" >/dev/null
xdotool key alt+o
sleep 0.3
xdotool key d
sleep 0.3
xdotool key alt+w
focus "^Best.*tigen$" >/dev/null
xdotool key j
for _ in $(seq 100); do
  [ -s "$work/phoned" ] && break
  sleep 0.1
done
[ "$(cat "$work/phoned" 2>/dev/null)" = "tel:0301234" ] || fail "the tel: handler got: $(cat "$work/phoned" 2>/dev/null)"
focus "^Best.*tigen$" >/dev/null
xdotool key n
sleep 0.3

# Ende: the choice is kept, the password in no file.
focus "^Geb.*renwart$" >/dev/null
xdotool key alt+e
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end"
grep -qx 'waehlen.ueber=desktop' dorsval.conf || fail "dorsval.conf: $(cat dorsval.conf)"
if grep -rlF -- "$password" "$work" --exclude=port 2>/dev/null; then
  fail "the password is in a file"
fi
ls "$XDG_DATA_HOME/keyrings/"*.keyring >/dev/null 2>&1 || fail "nothing in the secret store"
echo "router and tel: dials: DialNumber, DialHangup on Escape, password from the secret store, tel: link opened, password in no file"
