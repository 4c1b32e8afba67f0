#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The package check's tree checks, which check-package.sh runs on the unpacked package: the
# installed manual pages are each the page of its own language as written (this build,
# installed with cmake --install), and every ELF file passes hardening-check, where the
# fortify line alone is accepted only for a file whose own sources were compiled fortified
# and optimised (small libraries built here with and without the flags).
set -euo pipefail
bin=${DORSVAL_BINARY:?}
src=${DORSVAL_SOURCE:?}
build=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
command -v hardening-check >/dev/null || fail "hardening-check is missing (scripts/setup.sh --tests)"
check() { # TREE BUILD -> rc, out
  rc=0
  out=$(bash "$src/scripts/check-package.sh" --check-tree "$1" --build-dir "$2" 2>&1) || rc=$?
}

# This build as installed: the pages, and the program and the statistics library unless the
# build carries no fortification (a sanitizer or debug build).
cmake --install "$build" --prefix "$work/inst/usr" >/dev/null
if grep -q '^DORSVAL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" ||
  ! grep -q '^DORSVAL_HARDENING:BOOL=ON' "$build/CMakeCache.txt" ||
  grep -q '^CMAKE_BUILD_TYPE:STRING=Debug' "$build/CMakeCache.txt"; then
  echo "an unhardened build: its ELF files are left out, the manual pages are checked"
  find "$work/inst" -type f \( -name dorsval -o -name '*.so' \) -delete
  hardened=false
else
  hardened=true
fi
check "$work/inst" "$build"
[ "$rc" -eq 0 ] || fail "the installed tree of this build: $out"
if [ "$hardened" = true ]; then
  grep -q 'hardening ok (2 ELF files)' <<<"$out" || fail "not both ELF files were checked: $out"
  grep -q 'libdorsval_statistics.so: hardening-check finds no fortified call in it; accepted' \
    <<<"$out" || fail "the statistics library was not checked as it is: $out"
fi
echo "$out" | grep -E 'manual pages|accepted|hardening ok'

# Each page swapped with its other-language twin is refused.
pages=$work/inst/usr/share/man
for page in dorsval dorsval-start; do
  cp "$pages/man1/$page.1.gz" "$work/en.gz"
  cp "$pages/de/man1/$page.1.gz" "$pages/man1/$page.1.gz"
  check "$work/inst" "$build"
  if [ "$rc" -ne 1 ] || ! grep -q "man1/$page.1.gz is not docs/man/$page.1" <<<"$out"; then
    fail "a German $page.1 under man1 passed: $out"
  fi
  cp "$work/en.gz" "$pages/man1/$page.1.gz"
done

# Small libraries, each alone in a tree beside the good pages, with the build directory that
# made it (sources and compile_commands.json).
cat >"$work/lib.c" <<'C'
#include <stdio.h>
#include <string.h>
/* Nothing here has a buffer size the compiler knows: no call is fortified. */
void copy(char *d, const char *s, size_t n) { memcpy(d, s, n); }
int quoted(const char *s) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s", s);
    return (int)strlen(buf) + buf[1];
}
C
hard=(-O2 -g -fstack-protector-strong -fstack-clash-protection -fcf-protection -fPIC)
# shellcheck disable=SC2054 # linker options, not array elements
link=(-shared -Wl,-z,relro -Wl,-z,now -Wl,-z,ibt -Wl,-z,shstk)
while IFS='|' read -r name flags expected; do
  fx=$work/fx-$name
  mkdir -p "$fx/build/src" "$fx/tree/usr/lib/dorsval" "$fx/tree/usr/share"
  cp -r "$work/inst/usr/share/man" "$fx/tree/usr/share/"
  cp "$work/lib.c" "$fx/build/src/lib.c"
  case $flags in
    hardened) cflags=("${hard[@]}") lflags=("${link[@]}") ;;
    fortified) cflags=("${hard[@]}" -D_FORTIFY_SOURCE=3) lflags=("${link[@]}") ;;
    undone) cflags=("${hard[@]}" -D_FORTIFY_SOURCE=3 -U_FORTIFY_SOURCE) lflags=("${link[@]}") ;;
    plain) cflags=(-O2 -g -fPIC -fno-stack-protector) lflags=(-shared) ;;
  esac
  command="gcc ${cflags[*]} -o $fx/build/lib.o -c $fx/build/src/lib.c"
  # shellcheck disable=SC2086
  $command
  gcc "${lflags[@]}" -o "$fx/build/$name" "$fx/build/lib.o"
  printf '[\n{\n  "directory": "%s",\n  "command": "%s",\n  "file": "%s"\n}\n]\n' \
    "$fx/build" "$command" "$fx/build/src/lib.c" >"$fx/build/compile_commands.json"
  cp "$fx/build/$name" "$fx/tree/usr/lib/dorsval/$name"
  check "$fx/tree" "$fx/build"
  case $expected in
    accepted) [ "$rc" -eq 0 ] && grep -q "$name: hardening-check finds no fortified call" <<<"$out" ;;
    *) [ "$rc" -eq 1 ] && grep -q -- "$expected" <<<"$out" ;;
  esac || fail "$name ($flags): expected $expected: $out"
  echo "$name ($flags): $expected"
done <<'CASES'
libfortified.so|fortified|accepted
libunfortified.so|hardened|was not compiled with -D_FORTIFY_SOURCE
libundone.so|undone|was not compiled with -D_FORTIFY_SOURCE
libplain.so|plain|hardening-check rejects usr/lib/dorsval/libplain.so
CASES
echo ok
