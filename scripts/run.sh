#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts the program in the user's data directory. Builds in
# build-run with the tests off, so it never disturbs the test build. Options are passed
# on to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build-run -DDORSVAL_TESTS=OFF
cmake --build build-run -j"$(nproc)"
data="${XDG_DATA_HOME:-$HOME/.local/share}/dorsval"
mkdir -p "$data"
cd "$data"
exec "$root/build-run/dorsval" "$@"
