#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each for a bounded time.
#   scripts/fuzz.sh [--parallel] [SECONDS_PER_TARGET]   (default 60)
#   scripts/fuzz.sh --build-only
# New corpus entries go to build-fuzz/corpus/<target> (the seeds in tests/fuzz-corpus stay as
# they are), crash inputs to build-fuzz/artifacts/<target>/, logs and summary.txt to
# build-fuzz/logs (FUZZ_LOGS chooses another folder). FUZZ_TARGETS="a b" runs only those
# targets. Exits non-zero when a target crashed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

parallel=0
build_only=0
seconds=60
for arg in "$@"; do
  case "$arg" in
    --parallel) parallel=1 ;;
    --build-only) build_only=1 ;;
    '' | *[!0-9]* | 0)
      echo "usage: $0 [--parallel] [seconds per target]" >&2
      exit 2
      ;;
    *) seconds=$arg ;;
  esac
done

build=${BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
logs=${FUZZ_LOGS:-$build/logs}

if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup.sh --tests
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DDORSVAL_FUZZERS=ON -DDORSVAL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target fuzzers -j"$jobs"
fi

[ "$build_only" = 1 ] && exit 0

# The targets as fuzz/CMakeLists.txt lists them.
IFS=';' read -r -a targets <"$build/fuzz/targets.txt"
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a chosen <<<"$FUZZ_TARGETS"
  for t in "${chosen[@]}"; do
    [[ " ${targets[*]} " == *" $t "* ]] || {
      echo "no fuzz target $t (targets: ${targets[*]})" >&2
      exit 2
    }
  done
  targets=("${chosen[@]}")
fi

mkdir -p "$logs"
# The fuzzers' own sanitizer settings, whatever the caller exported for other builds.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
unset LSAN_OPTIONS

run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  # -timeout: a single input taking 10 s counts as a hang, reported like a crash.
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$root/tests/fuzz-corpus/$t" >"$logs/$t.log" 2>&1
}

declare -A status pids
for t in "${targets[@]}"; do
  if [ "$parallel" = 1 ]; then
    run_one "$t" &
    pids[$t]=$!
  else
    run_one "$t" && status[$t]=0 || status[$t]=$?
  fi
done
for t in "${!pids[@]}"; do
  wait "${pids[$t]}" && status[$t]=0 || status[$t]=$?
done

failed=0
{
  printf '%-18s %14s  %s\n' target executions result
  for t in "${targets[@]}"; do
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.log" | tail -n1)
    if [ "${status[$t]}" -eq 0 ]; then
      result=ok
    else
      failed=1
      crash=$(ls -t "$build/artifacts/$t" 2>/dev/null | head -n1 || true)
      result="CRASH (exit ${status[$t]}) ${crash:+$build/artifacts/$t/$crash} log $logs/$t.log"
    fi
    printf '%-18s %14s  %s\n' "$t" "${execs:-?}" "$result"
  done
  echo "seconds per target: $seconds, $([ "$parallel" = 1 ] && echo parallel || echo serial)"
} >"$logs/summary.txt"
# Not through a pipe: the table is made in this shell, so that a crash sets failed here.
cat "$logs/summary.txt"

if [ "$failed" = 1 ]; then
  echo "fuzzing found a crash" >&2
  exit 1
fi
