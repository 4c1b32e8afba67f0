#!/usr/bin/env bash
# Kills the real program with SIGKILL at random moments while "&Ende" saves the phone book and
# the settings, with phone books of growing size. Afterwards each file must be whole: the old
# content or the new one, byte for byte, never a mix or a stub. A leftover .NAME.XXXXXX beside
# a file is allowed; a later start must read the file itself and clear the leftover.
# A last phase (as root, which can become the unprivileged user) runs the program as that user
# in a directory it may not write, where a save rewrites each file in place: that path is not
# crash-proof, and a file there must be the old content, the new one, or the new content's
# beginning over the old content's rest (NULs where the file was extended), never shorter.
#
# The input files use lone CR line ends, line 5 of the settings holds "0" and the last
# phone-book entry lacks its region line, so the program's rewrite (CR LF, "   0.00", an
# empty third line) differs from the input all through.
# CRASHKILL_RUNS sets the number of killed runs: by default 300, and 60 for a sanitizer
# build, whose runs take three times as long and which is there for memory faults.
set -euo pipefail
bin=${DORSVAL_BINARY:?}
default_runs=300
if ldd "$bin" 2>/dev/null | grep -Eq 'lib(asan|ubsan|tsan)'; then default_runs=60; fi
runs=${CRASHKILL_RUNS:-$default_runs}
sizes=(10000 25000 50000 100000 200000)

# shellcheck source=scripts/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.sh"
work=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start || exit 1
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Microseconds, without a fork.
now_us() { now=${EPOCHREALTIME//[!0-9]/}; }
rand30() { rnd=$(((RANDOM << 15) | RANDOM)); }

# old_ini N / old_book N: the input files for a phone book of N entries; new_*: what the
# program must write back from them.
old_ini() {
  local init
  init="AT$(head -c $(($1 % 250)) /dev/zero | tr '\0' 'Z')"
  printf '2\rPulse\r%s\rxdg-open\r0\rlogbuch.txt\radressen.adr\rtrue\rfalse\rtrue\rfalse\r' "$init"
}
old_book() {
  LC_ALL=C awk -v n="$1" 'BEGIN {
    ORS = "\r"
    for (i = 0; i < n; i++) {
      print "M\374ller \344\366 " i
      print "089 " (1000000 + i)
      if (i < n - 1) print i % 10
    }
  }'
}
to_crlf() { LC_ALL=C sed 's/\r/\r\n/g'; }

# Starts the program in directory $1 and presses Alt+E in its window once it shows.
# Sets app (the pid); returns 1 when no window appears. A program that could not even
# connect to the X server (seen once on a heavily loaded machine) is started again: that
# says nothing about the saves.
start_and_press_ende() {
  local try
  for try in 1 2 3 4 5; do
    start_once "$1" && return 0
    kill -0 "$app" 2>/dev/null && return 1
    grep -q "could not connect to display" "$work/app.log" || return 1
    : >"$work/app.log"
    echo "the program could not connect to $DISPLAY; starting it again"
    # The server may be resetting after its last client went: give it a moment, longer
    # each time.
    sleep "0.$((try * 2))"
  done
  return 1
}

# runner: a command prefix for the program (the unprivileged user's, in the last phase).
runner=()
start_once() {
  (cd "$1" && exec "${runner[@]}" env -u QT_QPA_PLATFORM LC_ALL=C "$bin" >>"$work/app.log" 2>&1) &
  app=$!
  local win
  if ! win=$(xvfb_window "^Geb.*renwart$" "$app"); then
    kill -0 "$XVFB_PID" 2>/dev/null || echo "the X server on $DISPLAY has gone"
    xdpyinfo >/dev/null 2>&1 || echo "the X server on $DISPLAY does not answer"
    tail -n 20 "$work/app.log"
    return 1
  fi
  timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || true
  timeout 5 xdotool key --window "$win" alt+e
}

# Waits up to $1 ms for the program to end; sets status to its exit status, or "running".
wait_end() {
  now_us
  local deadline=$((now + $1 * 1000))
  while kill -0 "$app" 2>/dev/null && [ "$now" -lt "$deadline" ]; do
    sleep 0.005
    now_us
  done
  if kill -0 "$app" 2>/dev/null; then
    status=running
    return
  fi
  status=0
  { wait "$app"; } 2>/dev/null || status=$?
  app=""
}

same() { cmp -s "$1" "$2"; }
# True once a save in $1 has begun: a new file beside a target, or a target replaced since
# $1/.marker was made. Builtins only, so that it can be polled every few microseconds.
saving_started() {
  local f
  for f in "$1"/.adressen.adr.?????? "$1"/.dorsval.ini.??????; do
    [ -e "$f" ] && return 0
  done
  [ "$1/adressen.adr" -nt "$1/.marker" ] || [ "$1/dorsval.ini" -nt "$1/.marker" ]
}
# Waits for run I's moment to kill the program started in DIR with N entries (rnd drawn):
# odd runs a while after the save is seen to begin, even ones a while after the key; sets
# `when` to say which.
wait_for_kill() {
  local dir=$1 i=$2 n=$3 delay limit deadline
  now_us
  if ((i % 2)); then
    delay=$((rnd % (save_len[$n] + 5000)))
    when="$((delay / 1000)) ms after the save began"
    limit=$((now + 20000000))
    while ! saving_started "$dir" && [ "$now" -lt "$limit" ] && kill -0 "$app" 2>/dev/null; do
      now_us
    done
  else
    delay=$((rnd % (exit_at[$n] * 11 / 10 + 1)))
    when="$((delay / 1000)) ms after the key"
  fi
  deadline=$((now + delay))
  while [ "$now" -lt "$deadline" ]; do now_us; done
}

leftovers_in() {
  find "$1" -mindepth 1 -maxdepth 1 \
    \( -name '.dorsval.ini.??????' -o -name '.adressen.adr.??????' \) | wc -l
}

# Calibration: undisturbed runs of Ende for each size give the new content and the timings,
# from the key press on: when the first new file appears or the phone book is replaced
# (whichever is seen first), when the settings are replaced, when the process ends.
declare -A save_from save_to save_len exit_at
for n in "${sizes[@]}"; do
  ref="$work/ref-$n"
  mkdir -p "$ref/run"
  old_ini "$n" >"$ref/old.ini"
  old_book "$n" >"$ref/old.adr"
  to_crlf <"$ref/old.ini" | LC_ALL=C sed '5s/^0\r$/   0.00\r/' >"$ref/new.ini"
  {
    to_crlf <"$ref/old.adr"
    printf '\r\n'
  } >"$ref/new.adr"
  cmp -s "$ref/old.ini" "$ref/new.ini" && {
    echo "old and new settings equal"
    exit 1
  }
  cmp -s "$ref/old.adr" "$ref/new.adr" && {
    echo "old and new phone book equal"
    exit 1
  }
  save_from[$n]="" save_to[$n]=0 save_len[$n]=0 exit_at[$n]=0
  for _ in 1 2 3; do
    run="$ref/run"
    rm -rf "$run" && mkdir "$run"
    cp "$ref/old.ini" "$run/dorsval.ini"
    cp "$ref/old.adr" "$run/adressen.adr"
    touch "$run/.marker"
    start_and_press_ende "$run" || {
      echo "no window ($n entries)"
      exit 1
    }
    now_us
    t0=$now
    first="" ini_at=""
    # Builtins only: polls every few microseconds.
    while kill -0 "$app" 2>/dev/null; do
      now_us
      [ -z "$first" ] && saving_started "$run" && first=$now
      [ -z "$ini_at" ] && [ "$run/dorsval.ini" -nt "$run/.marker" ] && ini_at=$now
      [ $((now - t0)) -gt 20000000 ] && break
    done
    now_us
    ended=$now
    wait_end 1000 2>/dev/null
    [ "$status" = 0 ] || {
      echo "calibration run ended with '$status' ($n entries)"
      tail -n 20 "$work/app.log"
      exit 1
    }
    rm -f "$run/.marker"
    same "$run/dorsval.ini" "$ref/new.ini" || {
      echo "settings not written as expected ($n entries)"
      od -c "$run/dorsval.ini" | head -n 20
      exit 1
    }
    same "$run/adressen.adr" "$ref/new.adr" || {
      echo "phone book not written as expected ($n entries)"
      cmp "$run/adressen.adr" "$ref/new.adr" || true
      exit 1
    }
    [ -n "$first" ] || first=$ended
    [ -n "$ini_at" ] || ini_at=$ended
    first=$((first - t0)) ini_at=$((ini_at - t0)) ended=$((ended - t0))
    if [ -z "${save_from[$n]}" ] || [ "$first" -lt "${save_from[$n]}" ]; then
      save_from[$n]=$first
    fi
    [ "$ini_at" -gt "${save_to[$n]}" ] && save_to[$n]=$ini_at
    [ $((ini_at - first)) -gt "${save_len[$n]}" ] && save_len[$n]=$((ini_at - first))
    [ "$ended" -gt "${exit_at[$n]}" ] && exit_at[$n]=$ended
  done
  echo "calibration: $n entries ($(stat -c %s "$ref/old.adr") bytes): after the key" \
    "saving $((save_from[$n] / 1000))..$((save_to[$n] / 1000)) ms (at most" \
    "$((save_len[$n] / 1000)) ms long), exit $((exit_at[$n] / 1000)) ms"
done

# Half of the kills fall anywhere from the key press to a little past the exit; the other
# half come once the save is seen to begin, within its calibrated length and 5 ms more.
before=0 during=0 between=0 after=0 exited=0 leftovers=0 rereads=0
now_us
t_start=$now
for ((i = 0; i < runs; i++)); do
  n=${sizes[$((i * ${#sizes[@]} / runs))]}
  ref="$work/ref-$n"
  dir="$work/run"
  rm -rf "$dir" && mkdir "$dir"
  cp "$ref/old.ini" "$dir/dorsval.ini"
  cp "$ref/old.adr" "$dir/adressen.adr"
  touch "$dir/.marker"
  rand30
  start_and_press_ende "$dir" || {
    echo "run $i: no window"
    exit 1
  }
  wait_for_kill "$dir" "$i" "$n"
  { kill -9 "$app" || true; } 2>/dev/null
  wait_end 10000 2>/dev/null
  rm -f "$dir/.marker"
  [ "$status" != running ] || {
    echo "run $i: program survived SIGKILL"
    exit 1
  }

  book=mix ini=mix
  same "$dir/adressen.adr" "$ref/old.adr" && book=old
  same "$dir/adressen.adr" "$ref/new.adr" && book=new
  same "$dir/dorsval.ini" "$ref/old.ini" && ini=old
  same "$dir/dorsval.ini" "$ref/new.ini" && ini=new
  if [ "$book" = mix ] || [ "$ini" = mix ]; then
    echo "run $i ($n entries, killed $when): phone book $book, settings $ini"
    ls -la "$dir"
    exit 1
  fi
  temps=$(leftovers_in "$dir")
  others=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name dorsval.ini ! -name adressen.adr \
    ! -name logbuch.txt ! -name '.dorsval.ini.??????' ! -name '.adressen.adr.??????' | wc -l)
  [ "$others" -eq 0 ] || {
    echo "run $i: unexpected files"
    ls -la "$dir"
    exit 1
  }

  if [ "$status" = 0 ]; then
    exited=$((exited + 1))
    [ "$book$ini$temps" = newnew0 ] || {
      echo "run $i: clean exit left $book/$ini/$temps"
      exit 1
    }
    continue
  fi
  [ "$status" = 137 ] || {
    echo "run $i: exit status $status"
    tail -n 20 "$work/app.log"
    exit 1
  }
  if [ "$temps" -gt 0 ]; then
    during=$((during + 1))
    leftovers=$((leftovers + 1))
  elif [ "$book$ini" = oldold ]; then
    before=$((before + 1))
  elif [ "$book$ini" = newold ]; then
    during=$((during + 1))
    between=$((between + 1))
  elif [ "$book$ini" = newnew ]; then
    after=$((after + 1))
  else
    echo "run $i: settings saved before the phone book ($book/$ini)"
    exit 1
  fi

  # A leftover is never taken for the file: a later run reads the real files, writes the
  # new content and clears the leftovers of its targets.
  if [ "$temps" -gt 0 ] && [ "$rereads" -lt 5 ]; then
    rereads=$((rereads + 1))
    start_and_press_ende "$dir" || {
      echo "run $i: no window on restart"
      exit 1
    }
    wait_end 20000
    [ "$status" = 0 ] || {
      echo "run $i: restart ended with '$status'"
      exit 1
    }
    same "$dir/adressen.adr" "$ref/new.adr" && same "$dir/dorsval.ini" "$ref/new.ini" || {
      echo "run $i: restart after a leftover did not write the new content"
      exit 1
    }
    [ "$(leftovers_in "$dir")" -eq 0 ] || {
      echo "run $i: leftovers not cleared"
      ls -la "$dir"
      exit 1
    }
  fi
done
now_us
took=$(((now - t_start) / 1000000))

echo "crash-kill: $runs runs in ${took} s: killed before the save $before, during it $during" \
  "($leftovers with a leftover temp file, $between between the two files)," \
  "after both renames $after, ended by itself $exited; $rereads restarts over leftovers"
echo "every file was whole: the old or the new content"
if [ "$during" -eq 0 ]; then
  echo "no kill landed during a save"
  exit 1
fi

# ---- The in-place rewrite, as the unprivileged user ------------------------------------------
if [ "$(id -u)" != 0 ]; then
  echo "in-place phase skipped: only root can run the program as the unprivileged user here"
  exit 0
fi
inplace_runs=${CRASHKILL_INPLACE_RUNS:-$((runs / 5))}
ip=$(mktemp -d /tmp/dorsval-inplace.XXXXXX)
chmod 755 "$ip"
trap 'cleanup; rm -rf "$ip"' EXIT
# The clone may lie under a directory closed to that user: the program is copied out.
cp "$bin" "$ip/dorsval"
chmod 755 "$ip/dorsval"
bin="$ip/dorsval"
mkdir -m 700 "$ip/runtime"
chown nobody:nogroup "$ip/runtime"
runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups
  env XDG_RUNTIME_DIR="$ip/runtime" HOME="$ip/runtime")

# True when $1 is the new content $3 written from the start over the old content $2 (padded
# with NULs to the longer length), with the length of either or of the longer one.
inplace_mix() {
  local f=$1 old=$2 new=$3 len olen nlen longer k
  len=$(stat -c %s "$f") olen=$(stat -c %s "$old") nlen=$(stat -c %s "$new")
  longer=$((olen > nlen ? olen : nlen))
  [ "$len" = "$olen" ] || [ "$len" = "$nlen" ] || [ "$len" = "$longer" ] || return 1
  cp "$old" "$ip/base" && truncate -s "$longer" "$ip/base"
  # k: the length of the new content's beginning the file holds.
  k=$(cmp "$f" "$new" 2>/dev/null | sed -n 's/.* byte \([0-9]*\),.*/\1/p')
  if [ -z "$k" ]; then k=$((len < nlen ? len : nlen)); else k=$((k - 1)); fi
  [ "$k" -ge "$len" ] && return 0
  cmp -s -i "$k" -n $((len - k)) "$f" "$ip/base"
}

ip_old=0 ip_new=0 ip_mix=0
for ((i = 0; i < inplace_runs; i++)); do
  n=${sizes[$((i * ${#sizes[@]} / inplace_runs))]}
  ref="$work/ref-$n"
  dir="$ip/run"
  if [ -d "$dir" ]; then chmod 755 "$dir" && rm -rf "$dir"; fi
  mkdir "$dir"
  cp "$ref/old.ini" "$dir/dorsval.ini"
  cp "$ref/old.adr" "$dir/adressen.adr"
  : >"$dir/logbuch.txt"
  touch "$dir/.marker"
  chown nobody:nogroup "$dir"/dorsval.ini "$dir"/adressen.adr "$dir"/logbuch.txt
  chmod 555 "$dir"
  rand30
  start_and_press_ende "$dir" || {
    echo "in-place run $i: no window"
    tail -n 20 "$work/app.log"
    exit 1
  }
  wait_for_kill "$dir" "$i" "$n"
  { kill -9 "$app" || true; } 2>/dev/null
  wait_end 10000 2>/dev/null
  [ "$status" != running ] || {
    echo "in-place run $i: program survived SIGKILL"
    exit 1
  }
  [ "$status" = 0 ] || [ "$status" = 137 ] || {
    echo "in-place run $i: exit status $status"
    tail -n 20 "$work/app.log"
    exit 1
  }
  for f in adressen.adr:adr dorsval.ini:ini; do
    name=${f%%:*} ext=${f##*:}
    if same "$dir/$name" "$ref/old.$ext"; then
      ip_old=$((ip_old + 1))
    elif same "$dir/$name" "$ref/new.$ext"; then
      ip_new=$((ip_new + 1))
    elif inplace_mix "$dir/$name" "$ref/old.$ext" "$ref/new.$ext"; then
      ip_mix=$((ip_mix + 1))
    else
      echo "in-place run $i ($n entries): $name is neither old, new nor the new over the old"
      ls -la "$dir"
      exit 1
    fi
  done
  others=$(find "$dir" -mindepth 1 -maxdepth 1 ! -name dorsval.ini ! -name adressen.adr \
    ! -name logbuch.txt ! -name .marker | wc -l)
  [ "$others" -eq 0 ] || {
    echo "in-place run $i: unexpected files"
    ls -la "$dir"
    exit 1
  }
  # Clean runs wrote the new content in place, never through a new file.
  if [ "$status" = 0 ]; then
    same "$dir/adressen.adr" "$ref/new.adr" && same "$dir/dorsval.ini" "$ref/new.ini" || {
      echo "in-place run $i: a clean exit did not write the new content"
      exit 1
    }
  fi
done
chmod 755 "$ip/run" 2>/dev/null || true
echo "in-place crash-kill as nobody: $inplace_runs runs; files old $ip_old, new $ip_new," \
  "new over old $ip_mix"
if [ $((ip_new + ip_mix)) -eq 0 ]; then
  echo "no in-place save was seen"
  exit 1
fi
