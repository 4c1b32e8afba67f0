#!/usr/bin/env bash
# Measures what the meter costs, each figure against a floor measured in the same run:
# start-up against a bare Qt window, start-up with big phone books against an empty one,
# CPU and peak memory during a metered call against the bare window ticking at the same
# rate, and the per-tick, per-evaluation and per-append costs from the benchmark program.
# Writes bench/results.md, keeping its hand-written section "What the measurements found",
# and prints it. BUILD_DIR chooses the build, ROUNDS the start-ups per case, CALL_SECONDS
# the length of the metered call.
set -euo pipefail
# A desktop session always has a session bus. Without one, every Qt program tries to start
# one (dbus-launch --autolaunch) while it starts, a cost the program and the floor would
# share and that would hide their difference. So the whole run gets a bus of its own.
if [ -z "${DORSVAL_BENCH_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null ||
    {
      echo "dbus-run-session is missing (Debian package dbus-daemon)"
      exit 1
    }
  DORSVAL_BENCH_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
rounds=${ROUNDS:-41}
call_seconds=${CALL_SECONDS:-60}
results=$root/bench/results.md

grep -q 'suite\.cmake' "$root/bench/CMakeLists.txt" ||
  {
    echo "bench/CMakeLists.txt does not include(suite.cmake)"
    exit 1
  }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDORSVAL_BENCHMARKS=ON \
  -DDORSVAL_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target dorsval dorsval_floor dorsval_startwatch bench_meter \
  bench_statistics
prog=$build/dorsval
floor=$build/bench/dorsval_floor
watch=$build/bench/dorsval_startwatch
meter=$build/bench/bench_meter
statistics=$build/bench/bench_statistics

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
work=$(mktemp -d /tmp/dorsval-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# One X server for the whole run, no window manager: a shown window is mapped at once.
xvfb_start || exit 1
display=${DISPLAY#:}
mkdir -m 700 "$work/xdg"
# The same environment for the program and the floor.
run_env=(env -u QT_QPA_PLATFORM -u SESSION_MANAGER DISPLAY=":$display" LC_ALL=C.UTF-8
  XDG_RUNTIME_DIR="$work/xdg")

# Neither program may spend its start-up outside itself: one start of each under strace
# must run no other program (such as dbus-launch) and have no connection refused (a
# service it would wait for or give up on).
outside_check() { # name program
  rm -rf "$work/run" && cp -r "$work/seed" "$work/run"
  (cd "$work/run" && "${run_env[@]}" strace -f -qq -e trace=execve,connect \
    -o "$work/strace-$1.txt" "$watch" -- "$2" >/dev/null)
  local execs failed bus bus_path
  execs=$(grep 'execve(' "$work/strace-$1.txt" | grep -vc "execve(\"$2\"\|execve(\"$watch\"" || true)
  failed=$(grep 'connect(' "$work/strace-$1.txt" | grep -c '= -1' || true)
  bus_path=${DBUS_SESSION_BUS_ADDRESS#unix:path=}
  bus=$(grep 'connect(' "$work/strace-$1.txt" | grep -c "\"${bus_path%%,*}\"" || true)
  if [ "$execs" -ne 0 ] || [ "$failed" -ne 0 ]; then
    echo "$1 spends start-up outside itself: $execs other programs started, $failed connections failed" >&2
    grep 'execve(\|= -1' "$work/strace-$1.txt" | grep -v "execve(\"$2\"\|execve(\"$watch\"" | head -5 >&2
    exit 1
  fi
  echo "$1: no other program started, no connection failed, $bus session-bus connection(s)"
}

median() { sort -g | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
field() { tr ' ' '\n' | sed -n "s/^$1=//p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN {exit !(a <= b)}'; }
yes_no() { if le "$1" "$2"; then echo yes; else echo "**no**"; fi; }

# ---- Start-up ---------------------------------------------------------------------------
# A directory the program has started in once (settings, logbook, empty phone book), and
# copies with phone books of 1,000, 10,000 and 100,000 entries.
echo "== start-up: $rounds rounds of floor and program with 0 .. 100,000 entries"
# Every feature that reads a file at start is on: the automatic holidays with a state, own
# holiday dates, and an own tariff of 99 regions (each with the built-in table's ten bands
# and a holiday rule).
features_into() { # dir
  printf 'feiertage.automatisch=true\nfeiertage.bundesland=BY\n' >"$1/dorsval.conf"
  printf '# Eigene Tage\n24.12. Heiligabend\n31.12. Silvester\nOstern+1\n' >"$1/feiertage.txt"
  awk 'BEGIN {
    printf "Tarif: Neunundneunzig\nWährung: €\nStandard: Zone 50\n"
    split("00:00 02:00 05:00 09:00 12:00 18:00 21:00 24:00", t, " ")
    split("Mondschein Nacht Freizeit Vormittag Nachmittag Freizeit Mondschein", b, " ")
    for (i = 1; i <= 99; i++) {
      u = i % 90 + 2; p = sprintf("0,%03d", i)
      printf "\nRegion: Zone %d\n", i
      for (k = 1; k <= 7; k++) printf "Mo-Fr %s-%s %d %s %s\n", t[k], t[k + 1], u, p, b[k]
      printf "Sa,So 00:00-05:00 %d %s Mondschein\n", u, p
      printf "Sa,So 05:00-21:00 %d %s Freizeit\n", u, p
      printf "Sa,So 21:00-24:00 %d %s Mondschein\n", u, p
      printf "Feiertag 00:00-24:00 %d %s Feiertag\n", u, p
    }
  }' >"$1/tarife.txt"
}
mkdir "$work/seed"
features_into "$work/seed"
(cd "$work/seed" && "${run_env[@]}" "$watch" -- "$prog" >/dev/null)
sizes=(0 1000 10000 100000)
for n in "${sizes[@]}"; do
  cp -r "$work/seed" "$work/book$n"
  awk -v n="$n" 'BEGIN {for (i = 1; i <= n; i++)
    printf "Teilnehmer %06d\r\n0%d %06d\r\n%d\r\n", i, 30 + i % 70, i, i % 10}' \
    >"$work/book$n/adressen.adr"
done

echo "== session bus: ${DBUS_SESSION_BUS_ADDRESS%%,*}"
bus_check_floor=$(outside_check floor "$floor")
bus_check_prog=$(outside_check program "$prog")
echo "$bus_check_floor"
echo "$bus_check_prog"

startup() { # name dir program
  rm -rf "$work/run" && cp -r "$2" "$work/run"
  # The X server and the bus first finish with the program that has just ended.
  sleep 0.1
  (cd "$work/run" && "${run_env[@]}" "$watch" -- "$3") >>"$work/start-$1.txt"
}
for round in $(seq 0 "$rounds"); do
  [ "$round" -eq 0 ] && suffix=-warm || suffix=""
  startup "floor$suffix" "$work/seed" "$floor"
  for n in "${sizes[@]}"; do startup "book$n$suffix" "$work/book$n" "$prog"; done
done
stat_of() { field "$2" <"$work/start-$1.txt" | median; }
for what in map_ms idle_ms cpu_ms hwm_kb; do
  declare "floor_$what=$(stat_of floor "$what")"
  for n in "${sizes[@]}"; do declare "book${n}_$what=$(stat_of "book$n" "$what")"; done
done

# ---- A metered call ---------------------------------------------------------------------
# The program in a fresh directory, a call started with Alt+S; the floor ticking every
# 200 ms beside it. Both run at the same time under the same X server.
echo "== a metered call of $call_seconds s beside the ticking floor"
mkdir "$work/call" "$work/floorcall"
features_into "$work/call"
# Into files: the programs kept running hold the helper's output open.
(cd "$work/call" && "${run_env[@]}" "$watch" --keep -- "$prog" >"$work/call.txt")
call_pid=$(field pid <"$work/call.txt")
call_win=$(field window <"$work/call.txt")
pids+=("$call_pid")
(cd "$work/floorcall" && "${run_env[@]}" FLOOR_TICK=1 "$watch" --keep --quiet-ms 0 -- "$floor" >"$work/floorcall.txt")
floor_pid=$(field pid <"$work/floorcall.txt")
pids+=("$floor_pid")
DISPLAY=":$display" timeout 5 xdotool windowfocus --sync "$call_win" 2>/dev/null || true
DISPLAY=":$display" xdotool key --window "$call_win" alt+s
# The icon text follows the running call ("00:00:01, 0,12").
started=""
for _ in $(seq 50); do
  if DISPLAY=":$display" xprop -id "$call_win" _NET_WM_ICON_NAME | grep -q '[0-9]:[0-9][0-9],'; then
    started=yes
    break
  fi
  sleep 0.1
done
[ -n "$started" ] || {
  echo "Alt+S did not start the call"
  exit 1
}
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
call_t0=$(ticks "$call_pid")
floor_t0=$(ticks "$floor_pid")
wall0=$(date +%s.%N)
sleep "$call_seconds"
call_t1=$(ticks "$call_pid")
floor_t1=$(ticks "$floor_pid")
wall1=$(date +%s.%N)
DISPLAY=":$display" xprop -id "$call_win" _NET_WM_ICON_NAME | grep -q '[0-9]:[0-9][0-9],' ||
  {
    echo "the call did not run to the end"
    exit 1
  }
call_hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$call_pid/status")
floor_hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$floor_pid/status")
pct() { awk -v t="$1" -v hz="$hz" -v w0="$wall0" -v w1="$wall1" \
  'BEGIN {printf "%.3f", 100 * t / hz / (w1 - w0)}'; }
call_pct=$(pct $((call_t1 - call_t0)))
floor_pct=$(pct $((floor_t1 - floor_t0)))
kill "$call_pid" "$floor_pid"

# ---- Benchmarks -------------------------------------------------------------------------
echo "== benchmarks"
(cd "$work" && QT_QPA_PLATFORM=offscreen "$meter" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true --benchmark_out="$work/meter.json" \
  --benchmark_out_format=json >/dev/null)
bench() { # median of the benchmark's real time in µs
  python3 - "$work/meter.json" "$1" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("run_name") == sys.argv[2] and b.get("aggregate_name") == "median":
        scale = {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
        print("%.2f" % (b["real_time"] * scale))
EOF
}
tick_us=$(bench BM_Zeit1Tick)
tick_paint_us=$(bench BM_Zeit1TickPainted)
floor_tick_us=$(bench BM_FloorLabelTickPainted)
zeit2_us=$(bench BM_Zeit2Timer)
evaluate_us=$(bench BM_TariffEvaluate)
append_kb_us=$(bench BM_WriteCallRecord/1024)
append_gb_us=$(bench BM_WriteCallRecord/1073741824)
file_evaluate_us=$(bench BM_TariffFileEvaluate99)
file_read_us=$(bench BM_TariffFileRead99/4)
file_read_long_us=$(bench BM_TariffFileRead99/11)
file_load_us=$(bench BM_TariffFileLoad99OnWindow/4)
file_load_long_us=$(bench BM_TariffFileLoad99OnWindow/11)
file_steps_evaluate_us=$(bench BM_TariffFileEvaluate99Steps)
prefix_lookup_us=$(bench BM_PrefixLookup10000)
file_prefixes_read_us=$(bench BM_TariffFileRead99Prefixes)

# The statistics: a generated 1 GB logbook read against wc -l on the same file, warm
# page cache for both, and the window opened on a 10 MB logbook.
echo "== statistics (a 1 GB logbook is made once, then read)"
(cd "$work" && QT_QPA_PLATFORM=offscreen "$statistics" --benchmark_out="$work/statistics.json" \
  --benchmark_out_format=json >/dev/null)
stat_field() { # benchmark field: its real time in ms, or one of its counters
  python3 - "$work/statistics.json" "$1" "$2" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    name = b.get("run_name", b["name"])
    if name.split("/")[0] == sys.argv[2] and b.get("run_type", "iteration") == "iteration":
        if sys.argv[3] == "ms":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]]
            print("%.1f" % (b["real_time"] * scale))
        else:
            print("%.2f" % b[sys.argv[3]])
        break
EOF
}
wc_ms=$(stat_field BM_WcL ms)
summarise_ms=$(stat_field BM_SummariseBigLogbook ms)
summarise_mb=$(stat_field BM_SummariseBigLogbook anon_MB)
speed_vs_wc=$(stat_field BM_SummariseBigLogbook speed_vs_wc)
open_first_ms=$(stat_field BM_OpenWindow10MB_First ms)
open_again_ms=$(stat_field BM_OpenWindow10MB_Again ms)

# ---- Results ----------------------------------------------------------------------------
ms() { awk -v v="$1" 'BEGIN {printf "%.0f ms", v}'; }
mb() { awk -v v="$1" 'BEGIN {printf "%.1f MB", v / 1024}'; }
us() { echo "$1 µs"; }
row() { # figure program floor ratio goal met
  printf '| %s | %s | %s | %s | %s | %s |\n' "$@"
}
# What the last runs found, written by hand below the figures, stays.
notes=$(sed -n '/^## What the measurements found/,$p' "$results" 2>/dev/null || true)
{
  echo "# Benchmark results"
  echo
  echo "Made by \`scripts/bench.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m); start-ups are"
  echo "the median of $rounds, the call ran ${call_seconds} s. Every floor was measured in the same run."
  echo
  echo "| figure | program | floor | ratio | goal | met? |"
  echo "| --- | --- | --- | --- | --- | --- |"
  r=$(ratio "$book0_map_ms" "$floor_map_ms")
  row "a. start-up to window mapped" "$(ms "$book0_map_ms")" "$(ms "$floor_map_ms") (bare Qt window)" "$r" "≤ 1.25" "$(yes_no "$r" 1.25)"
  r=$(ratio "$book0_idle_ms" "$floor_idle_ms")
  row "a. start-up to idle" "$(ms "$book0_idle_ms")" "$(ms "$floor_idle_ms") (bare Qt window)" "$r" "≤ 1.5" "$(yes_no "$r" 1.5)"
  r=$(ratio "$book0_cpu_ms" "$floor_cpu_ms")
  row "a. CPU time of the start-up" "$(ms "$book0_cpu_ms")" "$(ms "$floor_cpu_ms") (bare Qt window)" "$r" "—" "—"
  for n in 1000 10000 100000; do
    v=book${n}_idle_ms
    r=$(ratio "${!v}" "$book0_idle_ms")
    if [ "$n" -eq 100000 ]; then
      goal="≤ 2"
      met=$(yes_no "$r" 2)
    else
      goal="—"
      met="—"
    fi
    row "b. start-up to idle, $(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$n") entries" "$(ms "${!v}")" "$(ms "$book0_idle_ms") (0 entries)" "$r" "$goal" "$met"
  done
  r=$(ratio "$call_pct" "$floor_pct")
  row "c. CPU per wall second in a call" "${call_pct} %" "${floor_pct} % (bare window, 200 ms tick)" "$r" "≤ 1.5" "$(yes_no "$r" 1.5)"
  row "c. CPU per wall second, absolute" "${call_pct} % of a core" "—" "—" "< 0.5 %" "$(yes_no "$call_pct" 0.4999)"
  r=$(ratio "$book0_hwm_kb" "$floor_hwm_kb")
  row "d. peak memory after start-up" "$(mb "$book0_hwm_kb")" "$(mb "$floor_hwm_kb") (bare Qt window)" "$r" "≤ 1.3" "$(yes_no "$r" 1.3)"
  r=$(ratio "$call_hwm" "$floor_hwm")
  row "d. peak memory after the call" "$(mb "$call_hwm")" "$(mb "$floor_hwm") (ticking bare window)" "$r" "≤ 1.3" "$(yes_no "$r" 1.3)"
  r=$(ratio "$append_gb_us" "$append_kb_us")
  row "e. append a call record, 1 GB logbook" "$(us "$append_gb_us")" "$(us "$append_kb_us") (1 KB logbook)" "$r" "≈ 1 (≤ 1.2)" "$(yes_no "$r" 1.2)"
  r=$(ratio "$tick_paint_us" "$floor_tick_us")
  row "f. one 200 ms tick with its repaint" "$(us "$tick_paint_us")" "$(us "$floor_tick_us") (bare label text + repaint)" "$r" "—" "—"
  row "f. one 200 ms tick, handler only" "$(us "$tick_us")" "—" "—" "—" "—"
  r=$(ratio "$zeit2_us" "$evaluate_us")
  row "f. one tariff evaluation on the window" "$(us "$zeit2_us")" "$(us "$evaluate_us") (pure evaluation)" "$r" "—" "—"
  r=$(ratio "$file_evaluate_us" "$evaluate_us")
  row "g. one evaluation from a tariff file of 99 regions" "$(us "$file_evaluate_us")" "$(us "$evaluate_us") (built-in evaluation)" "$r" "≤ 1.5" "$(yes_no "$r" 1.5)"
  row "g. reading a tariff file of 99 regions, 4 rules each" "$(us "$file_read_us")" "—" "—" "< 1000 µs" "$(yes_no "$file_read_us" 999.99)"
  row "g. the same at start on the window (width checks, region box)" "$(us "$file_load_us")" "—" "—" "< 1000 µs" "$(yes_no "$file_load_us" 999.99)"
  row "g. reading a tariff file of 99 regions, 11 rules each" "$(us "$file_read_long_us")" "—" "—" "< 1000 µs" "$(yes_no "$file_read_long_us" 999.99)"
  row "g. the same at start on the window" "$(us "$file_load_long_us")" "—" "—" "< 1000 µs" "$(yes_no "$file_load_long_us" 999.99)"
  r=$(ratio "$file_steps_evaluate_us" "$evaluate_us")
  row "g. one evaluation from 99 regions billed in steps, with fees and prefixes" "$(us "$file_steps_evaluate_us")" "$(us "$evaluate_us") (built-in evaluation)" "$r" "≤ 1.5" "$(yes_no "$r" 1.5)"
  row "g. the region of a number among 10,000 prefixes" "$(us "$prefix_lookup_us")" "—" "—" "< 1 µs" "$(yes_no "$prefix_lookup_us" 0.99)"
  row "g. reading a tariff file of 99 regions with 10,000 prefixes" "$(us "$file_prefixes_read_us")" "—" "—" "< 5000 µs" "$(yes_no "$file_prefixes_read_us" 4999.99)"
  r=$(ratio "$summarise_ms" "$wc_ms")
  row "h. statistics: read a 1 GB logbook" "$(ms "$summarise_ms") ($speed_vs_wc × the speed of wc -l)" "$(ms "$wc_ms") (wc -l on the same file)" "$r" "≤ 3" "$(yes_no "$r" 3)"
  row "h. statistics: the reader's heap for that file" "$summarise_mb MB" "—" "—" "< 64 MB" "$(yes_no "$summarise_mb" 63.99)"
  row "h. statistics: window opened on 10 MB, first time" "$(ms "$open_first_ms")" "—" "—" "≤ 200 ms" "$(yes_no "$open_first_ms" 200)"
  row "h. statistics: window opened on 10 MB, again" "$(ms "$open_again_ms")" "—" "—" "≤ 200 ms" "$(yes_no "$open_again_ms" 200)"
  echo
  echo "Start-up is timed from just before the program is started to its window's MapNotify"
  echo "(mapped) and to the last growth of its CPU time before 200 ms without any (idle), under"
  echo "Xvfb without a window manager. CPU per wall second is utime + stime from /proc/PID/stat"
  echo "over the call (the X server's own work is not counted, for either). Peak memory is VmHWM."
  echo "Both ran under a session bus of their own (dbus-run-session), as on a desktop; one"
  echo "start of each under strace: $bus_check_floor; $bus_check_prog."
  echo "Start-ups and the call run with dorsval.conf (automatic holidays, state BY), own holiday"
  echo "dates and a tariff file of 99 regions in the data directory."
  echo "The benchmark figures are medians of 5 interleaved repetitions (offscreen platform); the"
  echo "statistics' times are means: of 5 reads of the 1 GB file, of 10 openings (the first: one)."
  if [ -n "$notes" ]; then
    echo
    echo "$notes"
  fi
} >"$results"
echo
cat "$results"
