#!/usr/bin/env bash
# Renders the program icon into the hicolor PNG sizes for desktop integration.
#   scripts/render-icons.sh                  all sizes into resources/icons/hicolor/
#   scripts/render-icons.sh FILE.svg SIZE OUT.png   one picture (for a look at a glyph)
# The pictures are drawn by Qt's own SVG renderer, the one the program uses, so what the
# PNGs show is what the window shows. Needs qt6-base-dev and qt6-svg-dev (scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/render.cpp" <<'EOF'
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render FILE.svg SIZE OUT.png\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    const int size = QByteArray(argv[2]).toInt();
    if (!svg.isValid() || size <= 0) {
        std::fprintf(stderr, "render: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "render: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
EOF

# shellcheck disable=SC2046 # pkg-config's flags are meant to split
g++ -std=c++17 -fPIC -O1 -o "$work/render" "$work/render.cpp" \
  $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"

if [ $# -eq 3 ]; then
  "$work/render" "$1" "$2" "$3"
  exit 0
fi
if [ $# -ne 0 ]; then
  echo "usage: $0 [FILE.svg SIZE OUT.png]" >&2
  exit 2
fi

for size in 16 32 48 64 128 256; do
  dir="$root/resources/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  "$work/render" "$root/resources/icons/dorsval.svg" "$size" "$dir/dorsval.png"
  echo "$dir/dorsval.png"
done
