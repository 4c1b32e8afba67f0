#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing: what building and running the program
# need, with --package also what building and checking the Debian package takes
# (scripts/check-package.sh), and with --tests the test, benchmark and fuzzing tools too.
# Idempotent: only missing packages are installed. Without root it uses sudo; where sudo
# cannot run it prints the apt-get line to run and stops.
#   scripts/setup.sh [--tests|--package]
set -euo pipefail

# Building and running the program.
pkgs=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-charts-dev
  libqt6opengl6-dev
  libsndfile1 libsndfile1-dev libpulse0 libpulse-dev libxcb1-dev libxcb-xinput-dev
  fonts-liberation xdg-utils
  qtkeychain-qt6-dev libsecret-1-0 # the router's password in the desktop's secret store
  libxlsxwriter-dev zlib1g-dev # the statistics' spreadsheet export; the library links zlib
  qt6-translations-l10n        # Qt's own dialogs in German
)

# The package check: packaging, lintian, hardening-check (devscripts), readelf (binutils),
# and the X server its install test starts the program on.
package_pkgs=(
  desktop-file-utils appstream file dpkg-dev lintian devscripts binutils
  xvfb xauth xdotool
)

# The tests, benchmarks and fuzzers, and the package check (the tests run it in parts).
test_pkgs=(
  "${package_pkgs[@]}"
  libgtest-dev libbenchmark-dev
  imagemagick x11-utils openbox qt6ct
  locales util-linux
  clang-14 libclang-rt-14-dev
  python3-holidays # the holiday table is checked against it
  dbus-daemon strace
  libxdamage-dev # benchmarks only: the call monitor's watch of the Start button
  trayer python3-dbus python3-gi # tests only: an X11 tray and a panel's tray on the session bus
  openbox                        # tests only: the main window under a real window manager
  gnome-keyring openssl python3  # tests only: a secret store, a fake router's certificate and the fake router
)

tests=false
case "${1:-}" in
  --tests)
    tests=true
    pkgs+=("${test_pkgs[@]}")
    ;;
  --package) pkgs+=("${package_pkgs[@]}") ;;
  "") ;;
  *)
    echo "usage: $0 [--tests|--package]" >&2
    exit 2
    ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done

# The test sound server only where it removes nothing (a PipeWire desktop keeps its own).
if [ "$tests" = true ] && ! installed pulseaudio &&
  ! apt-get -s install pulseaudio 2>/dev/null | grep -q '^Remv'; then
  sound_server=true
else
  sound_server=false
fi

[ "${#missing[@]}" -gt 0 ] || [ "$sound_server" = true ] || exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null || ! sudo -v; then
    line="apt-get install -y --no-install-recommends ${missing[*]}"
    [ "$sound_server" = true ] && [ "${#missing[@]}" -eq 0 ] && line="apt-get install -y --no-install-recommends pulseaudio"
    {
      echo "setup: packages are missing, and installing them needs root rights, which sudo"
      echo "cannot give here. Run this as root, then start this command again:"
      echo
      echo "  $line"
      echo
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$sound_server" = true ]; then
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends pulseaudio || true
fi
