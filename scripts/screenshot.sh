#!/usr/bin/env bash
# Takes a screenshot of the main window metering a call, for the documentation.
#   scripts/screenshot.sh [--scale N] [--binary PATH] [--out FILE]
# Runs the built program (default build/dorsval, or DORSVAL_BINARY) under Xvfb in a fresh
# working directory holding a small phone book, presses Start, waits until a few seconds
# are metered and saves the window as docs/screenshot.png; --scale 2 sets
# QT_SCALE_FACTOR=2 and saves docs/screenshot-200.png.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
binary=${DORSVAL_BINARY:-$root/build/dorsval}
scale=1
out=
wait_s=5

while [ $# -gt 0 ]; do
  case "$1" in
    --scale)
      scale=$2
      shift
      ;;
    --binary)
      binary=$2
      shift
      ;;
    --out)
      out=$2
      shift
      ;;
    *)
      echo "usage: $0 [--scale N] [--binary PATH] [--out FILE]" >&2
      exit 2
      ;;
  esac
  shift
done

fail() {
  echo "screenshot: FAILED: $*" >&2
  exit 1
}

[[ "$scale" =~ ^[1-9][0-9]*$ ]] || fail "--scale takes a whole factor (1, 2, 3, ...)"
if [ -z "$out" ]; then
  if [ "$scale" -eq 1 ]; then
    out=$root/docs/screenshot.png
  else
    out=$root/docs/screenshot-$((scale * 100)).png
  fi
fi
binary=$(realpath "$binary") || fail "no program at $binary (build it first)"
[ -x "$binary" ] || fail "$binary is not executable (build it first)"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/run" "$work/home"

# Three lines per entry (name, number, region position), CR LF, Windows-1252.
printf '%s\r\n' \
  'Werkstatt' '089 12 34 56' '0' \
  'Tante Käthe' '0221 987 65' '2' \
  'Büro Zürich' '0041 1 234 56' '4' |
  iconv -f UTF-8 -t WINDOWS-1252 >"$work/run/adressen.adr"

xvfb_start 1600x1200x24 || fail "Xvfb did not start"

# A clean environment: no desktop theme or platform override, the German defaults of an
# unset locale.
(cd "$work/run" && exec env -i PATH=/usr/bin:/bin HOME="$work/home" DISPLAY="$DISPLAY" \
  LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/home" QT_SCALE_FACTOR="$scale" \
  "$binary" >"$work/out.log" 2>&1) &
app_pid=$!

win=$(xvfb_window '^Gebührenwart$') || {
  cat "$work/out.log" >&2
  fail "no window titled 'Gebührenwart' appeared"
}

sleep 1
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+s
sleep "$wait_s"
kill -0 "$app_pid" 2>/dev/null || {
  cat "$work/out.log" >&2
  fail "the program ended before the screenshot"
}

mkdir -p "$(dirname "$out")"
import -window "$win" "$work/shot.png" || fail "import could not grab window $win"
# No timestamps in the PNG, so an unchanged picture gives an unchanged file.
convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "$out" ||
  fail "cannot write $out"
echo "$out ($(identify -format '%wx%h' "$out"))"
