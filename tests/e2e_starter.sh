#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The starter of the menu entry: it runs the program in the user's data directory on the
# X11 platform (XWayland on a Wayland session) unless the user chose a platform; with
# --help or --version the real program answers and nothing is created.
set -euo pipefail
src=${DORSVAL_SOURCE:?}
bin=${DORSVAL_BINARY:?}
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
# The value of a Qt option is no option: this one runs, in the data directory.
got=$(env -u QT_QPA_PLATFORM XDG_DATA_HOME="$work/data" "$work/bin/dorsval-start" -title --help)
[ "$got" = "xcb $work/data/dorsval" ] || {
  echo "with -title --help: '$got'"
  fail=1
}

# With the real program beside it: help and version print, and no directory appears.
mkdir "$work/real" "$work/cwd"
cp "$src/packaging/dorsval-start" "$work/real/"
ln -s "$bin" "$work/real/dorsval"
while IFS='|' read -r args first; do
  rc=0
  # shellcheck disable=SC2086
  out=$(cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" \
    XDG_DATA_HOME="$work/fresh" sh "$work/real/dorsval-start" $args 2>&1) || rc=$?
  if [ "$rc" -ne 0 ] || [[ "$out" != "$first"* ]]; then
    echo "dorsval-start $args: exit $rc, output '$out'"
    fail=1
  fi
  made=$(ls -A "$work/cwd")
  if [ -e "$work/fresh" ] || [ -e "$work/home" ] || [ -n "$made" ]; then
    echo "dorsval-start $args created something: $(find "$work/fresh" "$work/home" "$work/cwd" 2>/dev/null)"
    fail=1
  fi
done <<'CASES'
--help|Aufruf: dorsval
-h|Aufruf: dorsval
--version|Dorsval (Gebührenwart)
-v|Dorsval (Gebührenwart)
-style fusion --help|Aufruf: dorsval
--platform offscreen -v|Dorsval (Gebührenwart)
CASES
[ "$fail" -eq 0 ] && echo "starter: xcb unless chosen, in the data directory; help and version create nothing"
exit "$fail"
