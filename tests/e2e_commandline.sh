#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program's command line: --help and --version print and exit 0, a wrong command
# line prints one error line and the usage and exits 2, all without a display and without
# a file appearing; Qt's own options start the program.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
src=${DORSVAL_SOURCE:?}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
version=$(sed -n 's/^project(dorsval VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# No display of any kind: a program that tried to open one would fail.
run() { # ARGS... -> rc, out, err
  mkdir -p "$work/d"
  rc=0
  (cd "$work/d" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    "$bin" "$@" >"$work/out" 2>"$work/err") || rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  [ -z "$(ls -A "$work/d")" ] || fail "$*: files appeared: $(ls -A "$work/d")"
}

for args in --help -h; do
  run $args
  [ "$rc" -eq 0 ] || fail "$args: exit $rc ($err)"
  [[ "$out" == "Aufruf: dorsval "* ]] || fail "$args: no usage first: $out"
  grep -q -- '--version' <<<"$out" || fail "$args: help does not name --version"
  [ -z "$err" ] || fail "$args: wrote to stderr: $err"
done
for args in --version -v "--version --bogus"; do
  run $args
  [ "$rc" -eq 0 ] || fail "$args: exit $rc ($err)"
  [ "$(head -n 1 <<<"$out")" = "Dorsval (Gebührenwart) $version" ] ||
    fail "$args: first line is not the version $version: $out"
done

# Wrong command lines, each with its one-line error.
while IFS='|' read -r args expected; do
  # shellcheck disable=SC2086
  run $args
  [ "$rc" -eq 2 ] || fail "$args: exit $rc, not 2"
  [ -z "$out" ] || fail "$args: wrote to stdout: $out"
  [ "$(sed -n 1p <<<"$err")" = "dorsval: $expected" ] || fail "$args: error line: $err"
  [[ "$(sed -n 2p <<<"$err")" == "Aufruf: dorsval "* ]] || fail "$args: no usage: $err"
done <<'CASES'
--bogus|unbekannte Option „--bogus“
-x|unbekannte Option „-x“
logbuch.txt|unerwartetes Argument „logbuch.txt“
-style fusion extra|unerwartetes Argument „extra“
--|unerwartetes Argument „--“
-platform|der Option „-platform“ fehlt ihr Wert
CASES

# Qt's options are Qt's: the program starts with them and keeps running.
cd "$work" && mkdir run && cd run
"$bin" -platform offscreen -style=fusion --reverse -display :99 -name dorsval >"$work/log" 2>&1 &
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || {
  cat "$work/log" >&2
  fail "the program did not keep running with Qt's options"
}
[ -f dorsval.ini ] || fail "the program started with Qt's options made no settings file"
echo ok
