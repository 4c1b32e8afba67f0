#!/usr/bin/env bash
# Sets up, builds and starts the program in the user's data directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
data="${XDG_DATA_HOME:-$HOME/.local/share}/dorsval"
mkdir -p "$data"
cd "$data"
exec "$root/build/dorsval"
