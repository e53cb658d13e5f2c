#!/usr/bin/env bash
# Both tools built for Windows, run under Wine in scratch directories with
# the Windows build's command.com on the Windows PATH, against the Linux
# build on the same files: the same bytes, console lines and exit statuses.
# Then real sharing: a leftover PLAYERS.BAK held by another process without
# read or write sharing, for a while and for longer than the retries last.
#
# Usage: run_under_wine.sh WINDOWS_BIN LINUX_BIN WINE_RUN
set -uo pipefail
win_bin=$(cd "$1" && pwd)
linux_bin=$(cd "$2" && pwd)
wine_run=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Windows path of a Unix one: Wine maps / to drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Writes the sample file for a case into directory $2, for tool $3.
make_case() {
  local case=$1 dir=$2 tool=$3
  mkdir -p "$dir"
  "$linux_bin/make-players" "$dir/PLAYERS.QZT" 7 11 >/dev/null
  case $case in
    clean) ;;
    bad-code)
      # Record 1, SecondTable[1].Code471 (byte 2788 + 471 of the record) set to 9, outside 0..3.
      printf '\x09' | dd of="$dir/PLAYERS.QZT" bs=1 seek=$((18688 + 2788 + 471)) conv=notrunc status=none ;;
    partial-record) head -c 100 /dev/zero >>"$dir/PLAYERS.QZT" ;;
    case-variant) mv "$dir/PLAYERS.QZT" "$dir/players.qzt" ;;
    no-interpreter) ;;
    split-swap)
      # The Linux tool killed between the delete and the rename: its record stands
      # beside the whole conversion, and the record judges by content alone.
      mkdir -p "$dir.killer"
      printf '#!/bin/sh\n[ "$2" = ren ] && { kill -9 $PPID; exit 1; }\nexec "%s/command.com" "$@"\n' "$linux_bin" \
        >"$dir.killer/command.com"
      chmod +x "$dir.killer/command.com"
      (cd "$dir" && PATH="$dir.killer" "$linux_bin/$tool" >/dev/null 2>&1)
      [ -e "$dir/plyconv-finished.rec" ] || fail "$tool split-swap: no record stands" ;;
  esac
}

# What each case asks of the tool.
case_arguments() { [ "$1" = split-swap ] && echo --finish-swap; }

# Runs a tool in a directory; leaves status, output and the files' bytes in $dir.out/.
run_linux() {
  local tool=$1 dir=$2 path=$3
  shift 3
  (cd "$dir" && PATH="$path" "$linux_bin/$tool" "$@" >"$dir.stdout" 2>"$dir.stderr"; echo $? >"$dir.status")
}
run_windows() {
  local tool=$1 dir=$2 winpath=$3
  shift 3
  (cd "$dir" && WINEPATH="$winpath" "$wine_run" "$win_bin/$tool.exe" "$@" >"$dir.stdout" 2>"$dir.stderr" </dev/null
   echo $? >"$dir.status")
}

# The entries of a directory, each with a checksum of its bytes, for comparison.
listing() { (cd "$1" && for f in *; do [ -e "$f" ] && printf '%s %s\n' "$f" "$(cksum <"$f")"; done) }

mkdir -p "$scratch/empty"
for tool in plyconva plyconvb; do
  for case in clean bad-code partial-record case-variant no-interpreter split-swap; do
    lin=$scratch/$tool-$case-linux
    win=$scratch/$tool-$case-windows
    make_case "$case" "$lin" "$tool"
    make_case "$case" "$win" "$tool"
    arguments=$(case_arguments "$case")
    if [ "$case" = no-interpreter ]; then
      run_linux "$tool" "$lin" "$scratch/empty" $arguments
      run_windows "$tool" "$win" "$(windows_path "$scratch/empty")" $arguments
    else
      run_linux "$tool" "$lin" "$linux_bin" $arguments
      run_windows "$tool" "$win" "$(windows_path "$win_bin")" $arguments
    fi
    [ "$(cat "$lin.status")" = "$(cat "$win.status")" ] ||
      fail "$tool $case: exit status $(cat "$win.status") under Wine, $(cat "$lin.status") on Linux"
    cmp -s "$lin.stdout" "$win.stdout" ||
      fail "$tool $case: console lines differ: $(od -c "$win.stdout" | head -3) vs $(od -c "$lin.stdout" | head -3)"
    [ "$(listing "$lin")" = "$(listing "$win")" ] ||
      fail "$tool $case: files differ: [$(listing "$win")] vs [$(listing "$lin")]"
    echo "$tool $case: status $(cat "$win.status")"
  done
done

# Characters beyond ASCII: a text set from the command line and a file
# named with them, then the record shown on a redirected stream, which
# stays UTF-8. Wine reads the Unix arguments and names in the locale's
# encoding, UTF-8 here.
for host in linux windows; do
  dir=$scratch/unicode-$host
  mkdir -p "$dir"
  name=$(printf 'M\303\274ller.QZT')  # "Müller.QZT" in UTF-8
  text=$(printf 'Text6=M\303\274ller \342\224\200')  # a u umlaut and a box-drawing line, both in code page 437
  rm -f "$dir"/*
  "$linux_bin/make-players" "$dir/$name" 1 >/dev/null
  if [ $host = linux ]; then
    run_linux plyedit "$dir" "$linux_bin" --record 0 --set "$text" "$name"
    cp "$dir.status" "$dir.edit-status"
    run_linux plyview "$dir" "$linux_bin" --record 0 "$name"
  else
    LC_ALL=C.UTF-8 run_windows plyedit "$dir" "$(windows_path "$win_bin")" --record 0 --set "$text" "$name"
    cp "$dir.status" "$dir.edit-status"
    LC_ALL=C.UTF-8 run_windows plyview "$dir" "$(windows_path "$win_bin")" --record 0 "$name"
  fi
done
lin=$scratch/unicode-linux win=$scratch/unicode-windows
[ "$(cat "$win.edit-status")" = 0 ] && [ "$(cat "$lin.edit-status")" = 0 ] ||
  fail "plyedit with a non-ASCII argument: exit status $(cat "$win.edit-status") under Wine, $(cat "$lin.edit-status") on Linux"
# The undo files hold each host's identity of the file; the records are the same.
cmp -s "$lin/$name" "$win/$name" || fail "plyedit with a non-ASCII argument: $name differs: [$(listing "$win")] vs [$(listing "$lin")]"
grep -q "$(printf 'M\303\274ller \342\224\200')" "$win.stdout" ||
  fail "plyview under Wine does not show the text in UTF-8: $(grep Text6 "$win.stdout" | od -c | head -3)"
[ "$(tr -d '\r' <"$win.stdout")" = "$(cat "$lin.stdout")" ] || fail "plyview with a non-ASCII name: the records shown differ"
echo "non-ASCII argument and name: status $(cat "$win.edit-status")"

# Real sharing: the count opens only PLAYERS.QZT, so the hold falls on the
# backup file's first open, which is retried.
for hold in short long; do
  dir=$scratch/sharing-$hold
  mkdir -p "$dir"
  "$linux_bin/make-players" "$dir/PLAYERS.QZT" 3 5 >/dev/null
  cp "$dir/PLAYERS.QZT" "$scratch/original-$hold"
  head -c 18688 /dev/zero >"$dir/PLAYERS.BAK"
  seconds=3
  [ $hold = long ] && seconds=75
  (cd "$dir" && "$wine_run" "$win_bin/hold-file.exe" PLAYERS.BAK $seconds >"$dir.holder" 2>&1 </dev/null) &
  holder=$!
  for _ in $(seq 100); do grep -q held "$dir.holder" 2>/dev/null && break; sleep 0.1; done
  grep -q held "$dir.holder" || fail "sharing $hold: the holder did not start: $(cat "$dir.holder")"
  run_windows plyconva "$dir" "$(windows_path "$win_bin")"
  status=$(cat "$dir.status")
  if [ $hold = short ]; then
    [ "$status" = 0 ] || fail "sharing short: exit status $status: $(cat "$dir.stdout" "$dir.stderr")"
    grep -q "PLAYERS.BAK: access denied, retrying" "$dir.stderr" || fail "sharing short: no retry said: $(cat "$dir.stderr")"
    [ ! -e "$dir/PLAYERS.BAK" ] || fail "sharing short: PLAYERS.BAK left"
  else
    [ "$status" = 1 ] || fail "sharing long: exit status $status"
    grep -q "Fatal Error - Unable to lock file PLAYERS.BAK" "$dir.stdout" ||
      fail "sharing long: no fatal line: $(cat "$dir.stdout")"
    cmp -s "$dir/PLAYERS.QZT" "$scratch/original-$hold" || fail "sharing long: PLAYERS.QZT changed"
  fi
  kill $holder 2>/dev/null
  wait $holder 2>/dev/null
  echo "sharing $hold: status $status"
done

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all Windows runs agree with Linux"
