#!/usr/bin/env bash
# Long fuzzing: builds the fuzzers, then runs every target in parallel in the background.
#   scripts/fuzz-long.sh [SECONDS]   (default 3600)
# Logs go to build-fuzz/logs/long (run.log, one log per target) and the table of executions
# and crashes to build-fuzz/logs/long/summary.txt once the run ends. FUZZ_TARGETS="a b" runs
# only those targets, FUZZ_LOGS chooses the log folder (for two runs side by side).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-3600}
case "$seconds" in '' | *[!0-9]* | 0)
  echo "usage: $0 [seconds]" >&2
  exit 2
  ;;
esac

build=${BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
logs=${FUZZ_LOGS:-$build/logs/long}
mkdir -p "$logs"
rm -f "$logs/summary.txt"

# Build in the foreground so that a build error shows here.
BUILD_DIR="$build" bash scripts/fuzz.sh --build-only >/dev/null 2>"$logs/build.log" || {
  cat "$logs/build.log" >&2
  exit 1
}

BUILD_DIR="$build" FUZZ_LOGS="$logs" FUZZ_SKIP_BUILD=1 \
  setsid nohup bash scripts/fuzz.sh --parallel "$seconds" >"$logs/run.log" 2>&1 </dev/null &
echo "fuzzing for $seconds s in the background (pid $!)"
echo "logs: $logs, summary when done: $logs/summary.txt"
