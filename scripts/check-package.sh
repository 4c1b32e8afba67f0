#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and checks it: contents, dependencies, lintian (no error and no
# warning), the manual pages (each the page of its language, as written), the hardening of
# every ELF file, the desktop entry and the metainfo. It installs the packages it needs
# first (scripts/setup.sh --package). With --install (or CI=true) it also installs the
# package as root, starts the starter under Xvfb with a fresh HOME, waits for the main
# window, closes it and removes the package again.
#   scripts/check-package.sh [--install|--no-install] [--build-dir DIR]
#   scripts/check-package.sh --check-tree TREE [--build-dir DIR]
# BUILD_DIR chooses the build directory too (default build-package); it is made afresh.
# --check-tree only checks an installed tree (the package unpacked, or `cmake --install
# BUILD --prefix TREE/usr`): its manual pages and its ELF files, whose compile flags it
# reads from the build directory DIR, which it leaves as it is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-package}
install_test=false
[ "${CI:-}" = true ] && install_test=true
check_tree=

while [ $# -gt 0 ]; do
  case "$1" in
    --install) install_test=true ;;
    --no-install) install_test=false ;;
    --build-dir)
      build=$2
      shift
      ;;
    --check-tree)
      check_tree=$2
      shift
      ;;
    *)
      echo "usage: $0 [--install|--no-install] [--build-dir DIR] | --check-tree TREE [--build-dir DIR]" >&2
      exit 2
      ;;
  esac
  shift
done

app_id=org.dorsval.dorsval
title=Gebührenwart

fail() {
  echo "check-package: FAILED: $*" >&2
  exit 1
}
step() { echo "check-package: $*"; }

# --- manual pages ----------------------------------------------------------------------
# Each installed page is its source with the version filled in, and each is in its own
# language: the English page under man1, the German one under de/man1.
check_manpages() { # TREE
  local tree=$1 page lang dir source installed version
  version=$(sed -n 's/^project(dorsval VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  [ -n "$version" ] || fail "no project version in CMakeLists.txt"
  for page in dorsval dorsval-start; do
    for lang in en de; do
      if [ "$lang" = en ]; then dir=man1 source=$root/docs/man/$page.1; else
        dir=de/man1 source=$root/docs/man/de/$page.1
      fi
      installed=$tree/usr/share/man/$dir/$page.1.gz
      [ -f "$installed" ] || fail "no manual page usr/share/man/$dir/$page.1.gz"
      cmp -s <(gzip -dc "$installed") <(sed "s/@PROJECT_VERSION@/$version/g" "$source") ||
        fail "usr/share/man/$dir/$page.1.gz is not docs/man/${source#"$root"/docs/man/} (version $version)"
      if [ "$lang" = en ]; then
        gzip -dc "$installed" | grep -qx '\.SH NAME' || fail "$dir/$page.1 is not English (no NAME)"
        gzip -dc "$installed" | grep -q '^\.SH \(BEZEICHNUNG\|BESCHREIBUNG\)' &&
          fail "$dir/$page.1 has German sections"
      else
        gzip -dc "$installed" | grep -qx '\.SH BEZEICHNUNG' || fail "$dir/$page.1 is not German (no BEZEICHNUNG)"
        gzip -dc "$installed" | grep -q '^\.SH \(NAME\|DESCRIPTION\)$' &&
          fail "$dir/$page.1 has English sections"
      fi
    done
  done
  step "manual pages ok (English under man1, German under de/man1, each as written)"
}

# --- hardening of every ELF file -------------------------------------------------------
# True when a compile command fortifies (the last word on it defines _FORTIFY_SOURCE at
# level 2 or 3) and optimises, which fortification needs.
fortifies() { # COMMAND
  local level="" opt="" w
  set -f
  for w in $1; do
    case $w in
      -U_FORTIFY_SOURCE) level= ;;
      -D_FORTIFY_SOURCE=*) level=${w#-D_FORTIFY_SOURCE=} ;;
      -O0) opt= ;;
      -O*) opt=$w ;;
    esac
  done
  set +f
  [[ "$level" == [23] ]] && [ -n "$opt" ]
}

# hardening-check's fortify line is a guess: it says "no" where the compiler found no call
# whose buffer size it knew. Accepted only for a file all of whose own sources (its compile
# units in the build's unstripped copy) were compiled fortified and optimised.
compiled_fortified() { # NAME (the file's name in the build directory)
  local name=$1 copy units unit cmd n=0
  copy=$(find "$build" -name "$name" -type f -not -path '*/CMakeFiles/*' -not -path '*/_CPack_Packages/*' | head -n 2)
  if [ -z "$copy" ] || [ "$(wc -l <<<"$copy")" -ne 1 ]; then
    fail "$name: no single copy in $build to read its compile units from"
  fi
  units=$(readelf --debug-dump=info "$copy" 2>/dev/null |
    awk '/DW_TAG_compile_unit/ { cu = 1; next } cu && /DW_AT_name/ { sub(/.*: /, ""); print; cu = 0 }' |
    sort -u)
  [ -n "$units" ] || fail "$name: the build's copy has no compile units to check (built without -g?)"
  [ -f "$build/compile_commands.json" ] || fail "$build/compile_commands.json is missing"
  while IFS= read -r unit; do
    case $unit in "$root"/* | "$build"/*) ;; *) continue ;; esac
    cmd=$(grep -F -- "-c $unit\"," "$build/compile_commands.json" | head -n 1)
    [ -n "$cmd" ] || fail "$name: no compile command for $unit"
    fortifies "$cmd" || fail "$name: $unit was not compiled with -D_FORTIFY_SOURCE=2 or 3 and optimisation"
    n=$((n + 1))
  done <<<"$units"
  [ "$n" -gt 0 ] || fail "$name: none of its compile units is one of ours"
  fortified_units=$n
}

check_elves() { # TREE
  local tree=$1 f rel out count=0
  while IFS= read -r -d '' f; do
    [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || continue
    rel=${f#"$tree"/}
    count=$((count + 1))
    if out=$(hardening-check "$f" 2>&1); then
      continue
    fi
    if grep -qx ' Fortify Source functions: no, only unprotected functions found!' <<<"$out" &&
      hardening-check --nofortify "$f" >/dev/null 2>&1; then
      compiled_fortified "$(basename "$f")"
      step "$rel: hardening-check finds no fortified call in it; accepted, because all its" \
        "$fortified_units compile units of ours were built with _FORTIFY_SOURCE and optimised" \
        "(the compiler found no call it could check); every other check passes"
      continue
    fi
    echo "$out"
    fail "hardening-check rejects $rel"
  done < <(find "$tree" -type f -print0 | sort -z)
  step "hardening ok ($count ELF files)"
}

if [ -n "$check_tree" ]; then
  command -v hardening-check >/dev/null || fail "hardening-check is missing (scripts/setup.sh --package)"
  check_manpages "$check_tree"
  check_elves "$check_tree"
  step "all checks of $check_tree passed"
  exit 0
fi

# What building and checking the package need, installed where missing (with sudo when
# not root; where that cannot run, the setup names the packages and stops).
bash "$root/scripts/setup.sh" --package || fail "the setup could not install what the check needs"
# CPack's dependency scan needs dpkg-shlibdeps and file(1).
for tool in cmake cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli lintian hardening-check readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing after the setup"
done

# --- build -----------------------------------------------------------------------------
# Installed under /usr, as the package is: the program finds its plug-in by the install path.
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
rm -rf "$build"
step "configure and build in $build"
cmake -S "$root" -B "$build" -DDORSVAL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr ||
  fail "cmake configure"
cmake --build "$build" -j"$jobs" || fail "build"
step "cpack -G DEB"
(cd "$build" && cpack -G DEB) || fail "cpack"

shopt -s nullglob
debs=("$build"/dorsval_*.deb)
shopt -u nullglob
[ "${#debs[@]}" -eq 1 ] || fail "expected one dorsval_*.deb in $build, found ${#debs[@]}"
deb=${debs[0]}
step "package $deb"

# --- contents --------------------------------------------------------------------------
pkg=$(dpkg-deb -f "$deb" Package)
[ "$pkg" = dorsval ] || fail "package name is '$pkg', not 'dorsval'"

listing=$(dpkg-deb -c "$deb")
expected=(
  ./usr/bin/dorsval
  ./usr/bin/dorsval-start
  "./usr/share/applications/$app_id.desktop"
  "./usr/share/metainfo/$app_id.metainfo.xml"
  ./usr/share/icons/hicolor/scalable/apps/dorsval.svg
  ./usr/share/doc/dorsval/examples/tarife-eingebaut.txt
  ./usr/share/doc/dorsval/examples/tarife-beispiel.txt
  ./usr/share/doc/dorsval/examples/tarife-callbycall.txt
  ./usr/share/doc/dorsval/copyright
  ./usr/share/doc/dorsval/changelog.gz
)
for page in dorsval dorsval-start; do
  expected+=("./usr/share/man/man1/$page.1.gz" "./usr/share/man/de/man1/$page.1.gz")
done
for size in 16 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/dorsval.png")
done
for path in "${expected[@]}"; do
  line=$(awk -v p="$path" '$6 == p' <<<"$listing")
  [ -n "$line" ] || fail "package lacks $path"
  case "$path" in
    ./usr/bin/*) [[ "$line" == -rwxr-xr-x* ]] || fail "$path is not executable: $line" ;;
  esac
done
step "contents ok (${#expected[@]} files checked)"

# --- dependencies ----------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
step "Depends: $depends"
# Package names only: drop version constraints and split alternatives.
names=$(sed -e 's/[,|]/\n/g' <<<"$depends" | sed -e 's/(.*)//' -e 's/^ *//' -e 's/ *$//' -e 's/:any$//')
for need in libqt6svg6 qt6-qpa-plugins fonts-liberation xdg-utils libsndfile1 libpulse0 \
  libsecret-1-0 libqt6keychain1 libqt6network6 qt6-translations-l10n libxlsxwriter4; do
  grep -qx "$need" <<<"$names" || fail "Depends lacks $need"
done
if bad=$(grep -E '^(pulseaudio|pipewire)' <<<"$names"); then
  fail "Depends names a sound server: $(tr '\n' ' ' <<<"$bad")"
fi
dups=$(sed -e 's/ *(.*)//' <<<"$names" | sort | uniq -d)
[ -z "$dups" ] || fail "Depends names a package twice: $(tr '\n' ' ' <<<"$dups")"
step "dependencies ok"

# --- lintian and hardening -------------------------------------------------------------
# Any error or warning fails; informational and pedantic tags are shown.
lintian_out=$(lintian --pedantic --allow-root "$deb" 2>&1) || true
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -E '^[EW]: ' <<<"$lintian_out" >/dev/null; then
  fail "lintian reports errors or warnings"
fi
step "lintian ok"

# --- desktop entry and metainfo --------------------------------------------------------
tree=$(mktemp -d)
cleanup_tree() { rm -rf "$tree"; }
trap cleanup_tree EXIT
dpkg-deb -x "$deb" "$tree"
# Every check must pass (stack clash protection shows as unknown where no frame needs it).
check_elves "$tree"
check_manpages "$tree"
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
  "$tree/usr/share/metainfo/$app_id.metainfo.xml" | head -n 1)" ] ||
  fail "the metainfo's newest release is not the package's version"
desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" ||
  fail "desktop-file-validate rejects $app_id.desktop"
grep -qx 'Exec=dorsval-start' "$tree/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not start dorsval-start"
appstreamcli validate --pedantic --no-net "$tree/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects $app_id.metainfo.xml"
# The tree check also ties the metainfo to its desktop entry and icon.
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli rejects the installed tree"
step "desktop entry and metainfo ok"

if [ "$install_test" != true ]; then
  step "install test skipped (pass --install or set CI=true)"
  step "all checks passed"
  exit 0
fi

# --- install, start, close, remove -----------------------------------------------------
[ "$(id -u)" -eq 0 ] || fail "the install test needs root"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
if dpkg-query -W -f='${Status}' dorsval 2>/dev/null | grep -q "install ok installed"; then
  fail "dorsval is installed already; remove it first (apt-get remove dorsval)"
fi

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
home=$(mktemp -d)
app_pid=
installed=false
cleanup_all() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  xvfb_stop
  if [ "$installed" = true ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dorsval >/dev/null 2>&1 ||
      echo "check-package: could not remove dorsval again" >&2
  fi
  rm -rf "$home" "$tree"
}
trap cleanup_all EXIT

step "apt-get install $deb"
installed=true
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$deb")" ||
  fail "apt-get install of the package"
for path in /usr/bin/dorsval /usr/bin/dorsval-start; do
  [ -x "$path" ] || fail "$path is not installed"
done

xvfb_start || fail "Xvfb did not start"
display=$DISPLAY
step "Xvfb on $display"

# Only what a desktop session gives: no Qt platform override, so the xcb plugin of the
# package's dependencies is what draws the window.
env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" DISPLAY="$display" LANG=C.UTF-8 \
  XDG_RUNTIME_DIR="$home" dorsval-start >"$home/out.log" 2>&1 &
app_pid=$!

win=$(xvfb_window "^$title\$" "$app_pid") || {
  cat "$home/out.log" >&2
  fail "no window titled '$title' appeared within 20 s"
}
step "window $win titled '$title'"

# The starter hands over with exec: the same process is the program, in the data dir.
data=$home/.local/share/dorsval
[ -d "$data" ] || fail "the starter did not create $data"
[ "$(readlink "/proc/$app_pid/exe")" = /usr/bin/dorsval ] ||
  fail "process $app_pid is not /usr/bin/dorsval (the starter must exec it)"
[ "$(readlink "/proc/$app_pid/cwd")" = "$data" ] ||
  fail "the program does not run in $data"

# Close it the way the user does without a window manager: the "&Ende" button.
DISPLAY=$display xdotool windowfocus --sync "$win" key --clearmodifiers alt+e
for _ in $(seq 1 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$app_pid" 2>/dev/null; then
  cat "$home/out.log" >&2
  fail "the program did not end within 10 s after Alt+E"
fi
rc=0
wait "$app_pid" || rc=$?
app_pid=
[ "$rc" -eq 0 ] || {
  cat "$home/out.log" >&2
  fail "the program ended with status $rc"
}
[ -f "$data/dorsval.ini" ] || fail "no settings file was saved in $data"
step "window closed, settings saved in the data directory"

step "apt-get remove dorsval"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dorsval || fail "apt-get remove dorsval"
installed=false
[ ! -e /usr/bin/dorsval ] || fail "/usr/bin/dorsval is still there after the removal"
step "all checks passed"
