#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: only missing packages are installed.
set -euo pipefail

pkgs=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev
  libsndfile1 libsndfile1-dev libpulse0 libpulse-dev libfontconfig-dev libxcb1-dev
  fonts-liberation xdg-utils
  libgtest-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick x11-utils openbox
  locales util-linux
  clang-14 libclang-rt-14-dev
  desktop-file-utils appstream file dpkg-dev
  python3-holidays # tests only: the holiday table is checked against it
  dbus-daemon strace
  openbox # tests only: the main window under a real window manager
)

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The test sound server only where it removes nothing (a PipeWire desktop keeps its own).
if ! dpkg-query -W -f='${Status}' pulseaudio 2>/dev/null | grep -q "install ok installed"; then
  if ! apt-get -s install pulseaudio 2>/dev/null | grep -q '^Remv'; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends pulseaudio || true
  fi
fi
