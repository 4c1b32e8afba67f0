#!/usr/bin/env bash
# Starts the built program under Xvfb with a real window manager (openbox) and checks what
# the manager makes of the main window: a fixed size (minimum = maximum size hints, so no
# resizing and no maximising) and the window centred on the screen with its frame.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
command -v openbox >/dev/null || {
  echo "openbox is missing (scripts/setup.sh installs it)"
  exit 1
}
work=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start 1024x768x24 || exit 1

HOME=$work xvfb_window_manager "$work/openbox.log"

cd "$work"
env QT_QPA_PLATFORM=xcb LC_ALL=C "$bin" &
app=$!
win=$(xvfb_window "^Geb.*renwart$" "$app") || {
  echo "window not found"
  exit 1
}

fail=0
# The frame (client position less the reported extents) centred on the 1024 x 768 screen,
# within a pixel; the window moves there once the manager has reported its frame.
frame() {
  local ext x y w h l r t b
  ext=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  [ -n "$ext" ] || return 1
  IFS=, read -r l r t b <<<"$ext"
  eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4} /Width:/{print "w="$2} /Height:/{print "h="$2}')"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
centred=""
for _ in $(seq 100); do
  if f=$(frame); then
    read -r fx fy fw fh <<<"$f"
    dx=$((2 * fx + fw - 1024))
    dy=$((2 * fy + fh - 768))
    if [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]; then
      centred=yes
      break
    fi
  fi
  sleep 0.05
done
[ -n "$centred" ] || {
  echo "frame not centred: $(frame || echo 'no frame extents') (x y width height)"
  fail=1
}

hints=$(xprop -id "$win" WM_NORMAL_HINTS)
min=$(sed -n 's/.*program specified minimum size: //p' <<<"$hints")
max=$(sed -n 's/.*program specified maximum size: //p' <<<"$hints")
[ -n "$min" ] && [ "$min" = "$max" ] || {
  echo "size hints: minimum '$min', maximum '$max'"
  fail=1
}
actions=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
if grep -Eq '_NET_WM_ACTION_(RESIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)' <<<"$actions"; then
  echo "the window manager offers: $actions"
  fail=1
fi
size=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
xdotool windowsize "$win" 600 500
sleep 0.3
after=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
[ "$size" = "$after" ] || {
  echo "resized from $size to $after"
  fail=1
}
[ "$fail" -eq 0 ] && echo "window manager: fixed size $size, no maximise, frame centred"
exit "$fail"
