#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tray icon with the real program under Xvfb and a window manager, on a session bus of
# its own, driven as a desktop drives it:
# - an X11 tray (trayer) that starts after the program: the icon docks, a left click
#   restores the minimised window or raises its open dialog, the right-click menu's entry
#   does the same; the same tray there before the program: the icon docks at start;
# - a panel on the session bus (the status-notifier watcher of tray_host.py): the icon
#   registers, an activation does the same, its menu holds exactly "Anzeigen", whose click
#   does the same.
# Without a tray the program shows its main window only. Under a desktop's global menu (a
# registrar on the bus) the menu bar stays in the window.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
if [ -z "${DORSVAL_TRAY_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null ||
    { echo "FAILED: dbus-run-session is missing (scripts/setup.sh --tests installs it)" >&2; exit 1; }
  DORSVAL_TRAY_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$here/../scripts/lib/xvfb.sh"
host=(/usr/bin/python3 "$here/tray_host.py")
xvfb_scratch
fail() {
  echo "FAILED: $*" >&2
  cat "$work"/*.log >&2 2>/dev/null || true
  [ -n "${SHOT:-}" ] && import -window root "$SHOT"
  exit 1
}
for tool in openbox trayer xdotool xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done
"${host[@]}" check || fail "python3-dbus or python3-gi is missing (scripts/setup.sh --tests installs them)"
xvfb_start || exit 1
xvfb_window_manager
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

start() { # NAME: the program in its own directory; pid in $app, main window in $win
  mkdir "$work/$1"
  (cd "$work/$1" && exec env -u QT_QPA_PLATFORM LC_ALL=C "$bin" >>"$work/$1.log" 2>&1) &
  app=$!
  pids+=("$app")
  win=$(xvfb_window "^Geb.*renwart$" "$app") || fail "no main window"
}
stop() { # the program: it ends cleanly, its tray icon and menu torn down with it
  local rc=0
  kill "$app"
  wait "$app" 2>/dev/null || rc=$?
  [ "$rc" -eq 0 ] || fail "the program ended with $rc"
}
windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort; }
serve_host() { # COMMAND NAME: tray_host.py COMMAND, its output in $work/NAME.out, its pid
  # in $served, once it says it is ready
  "${host[@]}" "$1" >"$work/$2.out" 2>"$work/$2.log" &
  served=$!
  pids+=("$served")
  for _ in $(seq 100); do
    grep -qx ready "$work/$2.out" && return 0
    sleep 0.05
  done
  return 1
}
docked_icon() { # waits until the program shows a window beside its main one: the icon in $icon
  icon=
  for _ in $(seq 100); do
    icon=$(windows | grep -vx "$win" | head -n 1) || true
    [ -n "$icon" ] && return 0
    sleep 0.1
  done
  return 1
}
hidden() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
minimise() { # the main window, waiting until the window manager says so
  xdotool windowminimize "$win"
  for _ in $(seq 100); do
    hidden "$win" && return 0
    sleep 0.05
  done
  fail "the window did not minimise"
}
active_is() { # NAME: waits until the active window is called NAME
  local active=
  for _ in $(seq 50); do
    active=$(xdotool getactivewindow getwindowname 2>/dev/null || true)
    [ "$active" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: '$1' is not the active window, '$active' is"
}
restored() { # WHAT: the main window is back and in front
  for _ in $(seq 50); do
    hidden "$win" || break
    sleep 0.1
  done
  hidden "$win" && fail "$1 did not restore the window"
  active_is "Gebührenwart" "$1"
}
open_about() {
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+i
  xvfb_window "^Infos$" "$app" 10 >/dev/null || fail "the About box did not open"
}
close_about() {
  xdotool key --clearmodifiers Escape
  for _ in $(seq 50); do
    xdotool search --all --onlyvisible --pid "$app" --name '^Infos$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the About box did not close"
}
dialog_raised() { # WHAT: the About box is in front, its main window no longer minimised
  active_is Infos "$1"
  hidden "$win" && fail "$1 left the main window minimised under its dialog"
  return 0
}

# No tray: the main window only, and no icon waiting anywhere on screen.
start plain
sleep 1
[ "$(windows)" = "$win" ] || fail "without a tray the program shows more than its window"
plain_size=$(xdotool getwindowgeometry "$win" | sed -n 's/ *Geometry: //p')

# An X11 tray that appears after the program: the icon docks into it.
trayer --edge top --align left --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
tray=$!
pids+=("$tray")
docked_icon || fail "the icon did not dock into a tray that started later"
# As a hand clicks: onto the icon, a moment's rest, the button held for a tenth of a second.
click_icon() {
  xdotool mousemove --window "$icon" 8 8
  sleep 0.2
  xdotool mousedown "$1"
  sleep 0.1
  xdotool mouseup "$1"
}

minimise
click_icon 1
restored "a click on the icon"

open_about
minimise
click_icon 1
dialog_raised "a click on the icon with the About box open"
close_about

# The right click's menu: its entry does the same.
menu_entry() { # the menu's one entry, through a right click on the icon
  local before='' menu='' w try
  before=$(windows)
  # About one right click in forty opens nothing on Xvfb, whatever the timing of the press;
  # a hand would click again, and so does the test, at most three times.
  for try in 1 2 3; do
    click_icon 3
    for _ in $(seq 20); do
      # A new window, not the icon's tooltip, which may come and go meanwhile.
      for w in $(comm -13 <(echo "$before") <(windows)); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP || menu=$w
      done
      [ -n "$menu" ] && break 2
      sleep 0.1
    done
    echo "a right click on the icon opened no menu (try $try)" >&2
  done
  [ -n "$menu" ] || fail "a right click on the icon opened no menu"
  xdotool mousemove --window "$menu" 20 10 click 1
}
minimise
menu_entry
restored "the menu's entry"
open_about
minimise
menu_entry
dialog_raised "the menu's entry with the About box open"
close_about
stop

# An X11 tray that is there before the program: the icon docks at start.
start docked
docked_icon || fail "the icon did not dock into a tray that was there before"
stop
kill "$tray"
wait "$tray" 2>/dev/null || true

# A desktop with a global menu: the menu bar stays in the window, which keeps its size.
serve_host globalmenu menu || fail "the global menu's registrar did not start"
menu_host=$served
start menu
sleep 1
grep -q registered "$work/menu.out" && fail "the window handed its menu to the global menu"
size=$(xdotool getwindowgeometry "$win" | sed -n 's/ *Geometry: //p')
[ "$size" = "$plain_size" ] || fail "with a global menu the window is $size, not $plain_size"
stop
kill "$menu_host"
wait "$menu_host" 2>/dev/null || true

# A panel on the session bus.
serve_host serve host || fail "the tray host did not start"
start bus
item=
for _ in $(seq 100); do
  item=$(sed -n 2p "$work/host.out")
  [ -n "$item" ] && break
  sleep 0.05
done
[ -n "$item" ] || fail "the icon did not register with the panel"
[ "$(windows)" = "$win" ] || fail "with a panel's tray the program shows more than its window"
entries=$("${host[@]}" menu "$item") || fail "the icon's menu could not be read"
[ "$entries" = Anzeigen ] || fail "the icon's menu holds '$entries', not just 'Anzeigen'"

minimise
"${host[@]}" activate "$item" || fail "the icon could not be activated"
restored "activating the icon"
minimise
"${host[@]}" click "$item" Anzeigen || fail "the menu's entry could not be clicked"
restored "the menu's entry"

open_about
minimise
"${host[@]}" activate "$item"
dialog_raised "activating the icon with the About box open"
minimise
"${host[@]}" click "$item" Anzeigen
dialog_raised "the menu's entry with the About box open"
close_about
stop
echo ok
