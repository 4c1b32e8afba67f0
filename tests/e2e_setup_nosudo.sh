#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The setup as a user without root and without a working sudo: it names the exact
# apt-get line for what is missing and stops, installing nothing. The plain setup asks
# only for build and run packages; --tests adds the test tools. The package check runs the
# setup first, so on a fresh machine it names what it needs instead of stopping at the
# first missing tool. Package state and apt-get are faked on PATH; runs as the
# unprivileged user nobody.
set -euo pipefail
src=${DORSVAL_SOURCE:?}
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root to run as nobody; skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$src/scripts/setup.sh" "$work/"
mkdir -m 755 "$work/scripts"
cp "$src/scripts/setup.sh" "$src/scripts/check-package.sh" "$work/scripts/"
cat >"$work/dpkg-query" <<'FAKE'
#!/bin/sh
# Reports the packages named in MISSING as absent, every other as installed.
for p in $MISSING; do
    [ "$p" = "$3" ] && { echo "unknown ok not-installed"; exit 1; }
done
echo "install ok installed"
FAKE
cat >"$work/apt-get" <<'FAKE'
#!/bin/sh
# A simulation removes nothing; anything else must not happen.
[ "$1" = -s ] && exit 0
echo "$*" >>"$CALLS"
exit 0
FAKE
chmod 755 "$work/dpkg-query" "$work/apt-get"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
run() { # MISSING ARGS... -> sets out, rc
  local missing=$1
  shift
  rc=0
  out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH="$work:/usr/bin:/bin" MISSING="$missing" CALLS="$work/calls" \
    bash "$work/setup.sh" "$@" 2>&1) || rc=$?
}

run "cmake qt6ct"
[ "$rc" -eq 1 ] || fail "plain setup: exit $rc, not 1: $out"
grep -qx '  apt-get install -y --no-install-recommends cmake' <<<"$out" ||
  fail "plain setup does not print the line for cmake alone: $out"

run "cmake qt6ct pulseaudio" --tests
[ "$rc" -eq 1 ] || fail "test setup: exit $rc, not 1: $out"
grep -qx '  apt-get install -y --no-install-recommends cmake qt6ct' <<<"$out" ||
  fail "test setup does not print the line for cmake and qt6ct: $out"

run ""
[ "$rc" -eq 0 ] || fail "nothing missing: exit $rc: $out"
run "" --tests
[ "$rc" -eq 0 ] || fail "nothing missing with --tests: exit $rc: $out"

# The package check on a machine without cmake and lintian: the setup's line, before any
# build (the build directory could not even be made).
rc=0
out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i PATH="$work:/usr/bin:/bin" MISSING="cmake lintian" CALLS="$work/calls" \
  BUILD_DIR=/nonexistent/build bash "$work/scripts/check-package.sh" --no-install 2>&1) || rc=$?
[ "$rc" -eq 1 ] || fail "package check: exit $rc, not 1: $out"
grep -qx '  apt-get install -y --no-install-recommends cmake lintian' <<<"$out" ||
  fail "the package check does not name cmake and lintian through the setup: $out"
grep -q 'configure' <<<"$out" && fail "the package check went on to the build: $out"

[ ! -e "$work/calls" ] || fail "apt-get ran: $(cat "$work/calls")"
echo "ok"
