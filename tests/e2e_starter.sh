#!/usr/bin/env bash
# The starter of the menu entry: it runs the program in the user's data directory on the
# X11 platform (XWayland on a Wayland session) unless the user chose a platform.
set -euo pipefail
src=${DORSVAL_SOURCE:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/data"
cp "$src/packaging/dorsval-start" "$work/bin/"
# A stand-in for the program that reports where and how it was started.
cat >"$work/bin/dorsval" <<'STUB'
#!/bin/sh
echo "${QT_QPA_PLATFORM:-unset} $(pwd)"
STUB
chmod +x "$work/bin/dorsval-start" "$work/bin/dorsval"

fail=0
check() {
  local expected=$1 got
  shift
  got=$(env "$@" XDG_DATA_HOME="$work/data" "$work/bin/dorsval-start")
  [ "$got" = "$expected" ] || {
    echo "with $*: '$got', expected '$expected'"
    fail=1
  }
}
check "xcb $work/data/dorsval" -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-0
check "wayland $work/data/dorsval" QT_QPA_PLATFORM=wayland
check "offscreen $work/data/dorsval" QT_QPA_PLATFORM=offscreen
[ "$fail" -eq 0 ] && echo "starter: xcb unless chosen, in the data directory"
exit "$fail"
