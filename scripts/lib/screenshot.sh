# shellcheck shell=bash
# What the screenshot scripts share. Source it after setting `root`, then
#   fail MESSAGE...           says the picture failed and exits 1
#   shot_options USAGE NAME... -- ARG...
#                             sets the variable NAME from each `--NAME VALUE` in ARG; any
#                             other argument prints the usage and exits 2
#   shot_binary PATH [TOOL...]
#                             prints the program's full path once it is there and runs, and
#                             Xvfb, xdotool, import and each TOOL are installed
#   shot_workdir              makes $work with run/ (the program's working directory) and
#                             home/; at exit the program and the X server end and $work goes
#   shot_phonebook FILE       writes the small phone book the pictures show
#   shot_start BINARY [VAR=VALUE...]
#                             starts the program in $work/run in a clean environment (no
#                             desktop theme or platform override, the German defaults of an
#                             unset locale) with the variables given; sets app_pid
#   shot_window NAME          prints the id of the window titled NAME once it shows, or fails
#                             with what the program printed
#   shot_save WINDOW FILE     saves the window as FILE

# shellcheck source=scripts/lib/xvfb.sh
source "${root:?set root before sourcing}/scripts/lib/xvfb.sh"

app_pid=
work=

fail() {
  echo "screenshot: FAILED: $*" >&2
  exit 1
}

shot_options() {
  local usage=$1 names=" " name
  shift
  while [ "$1" != -- ]; do
    names+="$1 "
    shift
  done
  shift
  while [ $# -gt 0 ]; do
    name=${1#--}
    if [ "$1" = "--$name" ] && [[ "$names" == *" $name "* ]]; then
      printf -v "$name" '%s' "$2"
      shift 2
    else
      echo "usage: $0 $usage" >&2
      exit 2
    fi
  done
}

shot_binary() {
  local binary tool
  binary=$(realpath "$1") || fail "no program at $1 (build it first)"
  [ -x "$binary" ] || fail "$binary is not executable (build it first)"
  shift
  for tool in Xvfb xdotool import "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done
  echo "$binary"
}

shot_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  xvfb_stop
  [ -n "$work" ] && rm -rf "$work"
}

shot_workdir() {
  work=$(mktemp -d)
  trap shot_cleanup EXIT
  mkdir "$work/run" "$work/home"
}

# Three lines per entry (name, number, region position), CR LF, Windows-1252.
shot_phonebook() {
  printf '%s\r\n' \
    'Werkstatt' '089 12 34 56' '0' \
    'Tante Käthe' '0221 987 65' '2' \
    'Büro Zürich' '0041 1 234 56' '4' |
    iconv -f UTF-8 -t WINDOWS-1252 >"$1"
}

shot_start() {
  local binary=$1
  shift
  (cd "$work/run" && exec env -i PATH=/usr/bin:/bin HOME="$work/home" DISPLAY="$DISPLAY" \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/home" "$@" "$binary" >"$work/out.log" 2>&1) &
  app_pid=$!
}

shot_window() {
  xvfb_window "^$1\$" || {
    cat "$work/out.log" >&2
    fail "no window titled '$1' appeared"
  }
}

# No timestamps in the PNG, so an unchanged picture gives an unchanged file.
shot_save() {
  import -window "$1" "$work/shot.png" || fail "import could not grab window $1"
  convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "$2" ||
    fail "cannot write $2"
  echo "$2 ($(identify -format '%wx%h' "$2"))"
}
