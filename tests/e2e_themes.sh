#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program under Xvfb with the qt6ct platform theme, its dark "darker" colour
# scheme and a large theme font: the client area must look exactly as it does without a
# theme (below the tariff line, which shows the clock), silver with the designed colours
# and fonts, and the menu bar must not grow.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
xvfb_scratch
for tool in import compare convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh --tests installs it)"
done
[ -f /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqt6ct.so ] ||
  ls /usr/lib/*/qt6/plugins/platformthemes/libqt6ct.so >/dev/null 2>&1 ||
  fail "qt6ct is missing (scripts/setup.sh --tests installs it)"
xvfb_start || exit 1
mkdir -p "$work/config/qt6ct"
cat >"$work/config/qt6ct/qt6ct.conf" <<'CONF'
[Appearance]
color_scheme_path=/usr/share/qt6ct/colors/darker.conf
custom_palette=true
style=Fusion

[Fonts]
general="DejaVu Sans,14,-1,5,50,0,0,0,0,0"
fixed="DejaVu Sans Mono,14,-1,5,50,0,0,0,0,0"
CONF

shoot() { # NAME [ENV...]: the window as NAME.png, its height in NAME.h
  local name=$1
  shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && exec env -i PATH=/usr/bin:/bin HOME="$work" XDG_CONFIG_HOME="$work/config" \
    DISPLAY="$DISPLAY" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/$name" "$@" "$bin" >"$work/$name.log" 2>&1) &
  app=$!
  pids=("$app")
  local win
  win=$(xvfb_window '^Gebührenwart$' "$app") || {
    cat "$work/$name.log" >&2
    fail "$name: no window"
  }
  # The theme applies its settings once the event loop runs.
  sleep 1.5
  import -window "$win" "$work/$name.png"
  kill "$app"
  wait "$app" 2>/dev/null || true
  pids=()
}
shoot plain
shoot themed QT_QPA_PLATFORMTHEME=qt6ct

size() { identify -format '%wx%h' "$1"; }
[ "$(size "$work/plain.png")" = "$(size "$work/themed.png")" ] ||
  fail "the window's size changed under the theme: $(size "$work/plain.png") against $(size "$work/themed.png")"
h=$(identify -format '%h' "$work/plain.png")
# The client area is the window's last 337 rows; the tariff line its first 16.
top=$((h - 337 + 16))
for n in plain themed; do
  convert "$work/$n.png" -crop "345x$((337 - 16))+0+$top" +repage "$work/$n-client.png"
done
diff=$(compare -metric AE "$work/plain-client.png" "$work/themed-client.png" null: 2>&1) || true
if [ "$diff" != 0 ]; then
  [ -n "${SHOT_DIR:-}" ] && cp "$work"/*.png "$SHOT_DIR"/
  fail "$diff pixels of the client area differ under the theme"
fi
# And the theme did reach the program: its menu bar is dark.
menu=$(convert "$work/themed.png" -crop 1x1+2+2 -format '%[fx:int(255*luminance)]' info:)
[ "$menu" -lt 100 ] || fail "the theme did not apply (menu bar luminance $menu)"
echo ok
