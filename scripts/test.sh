#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test. BUILD_DIR and CMAKE_ARGS choose another build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --tests
build=${BUILD_DIR:-build}
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# shellcheck disable=SC2086
cmake -S . -B "$build" ${CMAKE_ARGS:-}
cmake --build "$build" -j"$jobs"
# The tests run on a session bus of their own, as a desktop always has one: without it every
# Qt program the tests start tries to start a bus through the X server, and that attempt
# can hang its start-up for good.
bus=()
[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && bus=(dbus-run-session --)
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen "${bus[@]}" ctest --test-dir "$build" --output-on-failure -j"$jobs" \
  --timeout 600 ${CTEST_ARGS:-}
