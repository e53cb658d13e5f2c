#!/usr/bin/env bash
# Benchmark of plyconva and plyconvb against cp+sync and dd conv=fsync, on a
# local disk and on a slow share.
#
# Usage: bench/run.sh [BIN_DIR]        (default build/default/bin; nothing is built)
#
# Environment:
#   BENCH_SIZES         record counts to time          (default "1 100 1000 10000 32768")
#   BENCH_REPS          repetitions per size and method (default 5)
#   BENCH_CASE_RECORDS  records for the file-name case test (default 1000)
#   BENCH_CASE_FILES    other files beside players.qzt  (default 1000)
#   BENCH_IR_EXCLUDE    awk regex: functions left out of the instruction count
#                       (default WaitMilliseconds, the clock-polling waits; "" keeps all)
#   BENCH_PARTS         what to run: "local" (the local disk), "share" (the slow share),
#                       "net" (sshfs and SMB through tests/support/share.sh) (default all three)
#   BENCH_SHARE_RECORDS records for the slow share                (default 1000)
#   BENCH_SHARE_DELAYS  milliseconds each share request is held   (default "0 0.5")
#   BENCH_SHARE_REPS    repetitions on the share per delay        (default 3)
#   BENCH_NET_KINDS     real network clients (part "net"): sshfs, sshfs-nocache, smb
#                       (default "sshfs sshfs-nocache smb")
#   BENCH_NET_DELAYS    milliseconds per round trip added by the delaying proxy
#                       (default "0 0.5"; smb runs at 0 only)
#   BENCH_NET_RECORDS   records for the network legs       (default 1000)
#   BENCH_NET_REPS      repetitions per leg and method     (default 3)
#   BENCH_BEFORE_BIN    another build's bin directory: on the network legs its
#                       tools run beside these, marked "(before)"
#   TMPDIR              where the scratch directory goes (fsync should hit a real disk)
#
# Each timed run starts in a fresh scratch directory holding a copy of the
# sample file, after an untimed sync, so no run pays for another's writeback.
# The methods alternate within each repetition: A, B, cp, dd, A, B, ...
# The slow share is slowfs (built from bench/slowfs.c when libfuse3 is
# there), which holds every request for the delay and counts them by kind.
# The network legs mount a real client (sshfs, default and cache-less, and
# SMB through smbnetfs) on a server of the fixture's own on 127.0.0.1, with
# the benchmark's delaying proxy (bench/delay_proxy.c) between client and
# server; the SFTP server's log gives the requests.
set -euo pipefail
export LC_ALL=C

die() { echo "bench: $*" >&2; exit 1; }

case "${1:-}" in -h|--help) sed -n '2,37p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac

bin_arg=${1:-build/default/bin}
[ -d "$bin_arg" ] || die "no directory $bin_arg (build first: cmake --workflow --preset test)"
bin=$(cd "$bin_arg" && pwd -P)
for exe in plyconva plyconvb command.com make-players; do
  [ -x "$bin/$exe" ] || die "$bin/$exe missing (build first: cmake --workflow --preset test)"
done
cmddir=$bin   # command.com's directory: the only entry on PATH for the tools

read -r -a sizes <<<"${BENCH_SIZES:-1 100 1000 10000 32768}"
reps=${BENCH_REPS:-5}
case_records=${BENCH_CASE_RECORDS:-1000}
case_files=${BENCH_CASE_FILES:-1000}
read -r -a parts <<<"${BENCH_PARTS:-local share net}"
share_records=${BENCH_SHARE_RECORDS:-1000}
read -r -a share_delays <<<"${BENCH_SHARE_DELAYS-0 0.5}"
share_reps=${BENCH_SHARE_REPS:-3}
[ ${#sizes[@]} -gt 0 ] || die "BENCH_SIZES is empty"
want() { [[ " ${parts[*]} " == *" $1 "* ]]; }
for p in "${parts[@]}"; do [[ $p =~ ^(local|share|net)$ ]] || die "BENCH_PARTS: not a part: '$p'"; done
for d in "${share_delays[@]}"; do [[ $d =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "BENCH_SHARE_DELAYS: not milliseconds: '$d'"; done
for n in "${sizes[@]}" "$reps" "$case_records" "$case_files" "$share_records" "$share_reps"; do
  [[ $n =~ ^[0-9]+$ ]] && [ "$n" -gt 0 ] || die "not a positive count: '$n'"
done
record_bytes=18688
methods=(plyconva plyconvb cp+sync dd)

# Absolute paths of the system tools, since the tools run with PATH=$cmddir.
CP=$(command -v cp); DD=$(command -v dd); SYNC=$(command -v sync)
BASH_BIN=$(command -v bash)
GNU_TIME=""; if command -v /usr/bin/time >/dev/null && /usr/bin/time -f %M true >/dev/null 2>&1; then GNU_TIME=/usr/bin/time; fi
STRACE=$(command -v strace || true)
VALGRIND=$(command -v valgrind || true)
PERF=$(command -v perf || true)
notes=()

scratch=$(mktemp -d "${TMPDIR:-/tmp}/plyconv-bench.XXXXXX")
share_pid=""
cleanup() {
  if [ -n "${net_mount:-}" ] && [ -d "${net_mount}.share" ]; then net_stop; fi
  if mountpoint -q "$scratch/share" 2>/dev/null; then unmount_share 2>/dev/null || true; fi
  if [ -n "$share_pid" ]; then wait "$share_pid" 2>/dev/null || true; fi
  # Never remove through a mount that is still there.
  if mountpoint -q "$scratch/share" 2>/dev/null; then
    echo "bench: $scratch/share is still mounted; $scratch is left" >&2
  else
    rm -rf "$scratch"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { echo "${EPOCHREALTIME/./}"; }   # microseconds

median() { # numbers on stdin -> median
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# fresh DIR SAMPLE [NAME]: an empty scratch directory DIR with SAMPLE copied in
# as NAME (default PLAYERS.QZT), flushed to disk.
fresh() {
  rm -rf "$1"; mkdir "$1"
  "$CP" "$2" "$1/${3:-PLAYERS.QZT}"
  "$SYNC"
}

# run_method METHOD DIR [WRAPPER...]: runs METHOD in DIR on the file there,
# aborting the benchmark if it fails. The file is PLAYERS.QZT or players.qzt.
# --check is plyconva --check.
run_method() {
  local method=$1 dir=$2; shift 2
  local file=PLAYERS.QZT rc=0
  [ -e "$dir/$file" ] || file=players.qzt
  case $method in
    plyconva|plyconvb)
      (cd "$dir" && PATH=$cmddir "$@" "$bin/$method" >"$scratch/out" 2>&1) || rc=$? ;;
    --check)
      (cd "$dir" && PATH=$cmddir "$@" "$bin/plyconva" --check >"$scratch/out" 2>&1) || rc=$? ;;
    cp+sync)
      (cd "$dir" && "$@" "$BASH_BIN" -c '"$1" "$2" copy && "$3"' - "$CP" "$file" "$SYNC" >"$scratch/out" 2>&1) || rc=$? ;;
    dd)
      (cd "$dir" && "$@" "$DD" if="$file" of=copy bs=$record_bytes conv=fsync >"$scratch/out" 2>&1) || rc=$? ;;
  esac
  if [ "$rc" -ne 0 ]; then
    echo "bench: FAILED: $method in $dir exited $rc; its output:" >&2
    sed 's/^/  | /' "$scratch/out" >&2
    exit 1
  fi
}

# timed METHOD DIR: prints the wall time of one run in microseconds.
timed() {
  local t0 t1
  t0=$(now); run_method "$1" "$2"; t1=$(now)
  echo $((t1 - t0))
}

# peak_rss METHOD DIR: peak resident set in kB of one run, or "n/a".
peak_rss() {
  if [ -n "$GNU_TIME" ]; then
    run_method "$1" "$2" "$GNU_TIME" -f %M -o "$scratch/rss"
    tail -n 1 "$scratch/rss"
  else
    # Poll VmHWM, the peak of the running program's own address space, until
    # it exits; growth in its last moments may be missed, hence "~".
    run_method "$1" "$2" "$BASH_BIN" -c '
out=$1 sleep=$2; shift 2
"$@" & pid=$!; hwm=0 state=R
while [ "$state" != Z ] && [ -r /proc/$pid/status ]; do
  while read -r key value _; do
    case $key in
      State:) state=$value ;;
      VmHWM:) if [ "$value" -gt "$hwm" ]; then hwm=$value; fi ;;
    esac
  done </proc/$pid/status 2>/dev/null || true
  [ "$state" = Z ] || "$sleep" 0.002
done
wait $pid; rc=$?
echo "~$hwm" >"$out"; exit $rc' - "$scratch/rss" "$(command -v sleep)"
    tail -n 1 "$scratch/rss"
  fi
}

sample() { # sample COUNT: path of a sample file of COUNT records, made once
  local f="$scratch/sample.$1"
  [ -e "$f" ] || "$bin/make-players" "$f" "$1" >/dev/null || die "make-players $1 failed"
  echo "$f"
}

declare -A med rss
echo "bench: bin $bin, parts ${parts[*]}, $(nproc) cores, scratch $scratch" >&2

# ==== the local disk ==========================================================
if want local; then
echo "bench: local disk: sizes ${sizes[*]}, $reps repetitions" >&2

# ---- timing by size ---------------------------------------------------------
for n in "${sizes[@]}"; do
  src=$(sample "$n")
  declare -A times=()
  for ((r = 1; r <= reps; r++)); do
    echo "bench: $n records, repetition $r/$reps" >&2
    for m in "${methods[@]}"; do
      fresh "$scratch/run" "$src"
      times[$m]+="$(timed "$m" "$scratch/run") "
    done
  done
  for m in "${methods[@]}"; do
    med[$n,$m]=$(printf '%s\n' ${times[$m]} | median)
  done
  for m in plyconva plyconvb; do
    fresh "$scratch/run" "$src"
    rss[$n,$m]=$(peak_rss "$m" "$scratch/run")
  done
  rm -rf "$scratch/run"
  unset times
  [ "$n" = 1 ] || [ "$n" = "$case_records" ] || rm -f "$src"
done

# ---- file name: players.qzt among other files vs. PLAYERS.QZT alone ---------
echo "bench: file-name case, $case_records records, $case_files other files" >&2
src=$(sample "$case_records")
declare -A case_exact case_lower
for ((r = 1; r <= reps; r++)); do
  for m in plyconva plyconvb; do
    fresh "$scratch/run" "$src" PLAYERS.QZT
    case_exact[$m]+="$(timed "$m" "$scratch/run") "
    fresh "$scratch/run" "$src" players.qzt
    (cd "$scratch/run" && for ((i = 0; i < case_files; i++)); do : >"OTHER$i.DAT"; done)
    "$SYNC"
    case_lower[$m]+="$(timed "$m" "$scratch/run") "
  done
done
declare -A case_ratio
for m in plyconva plyconvb; do
  e=$(printf '%s\n' ${case_exact[$m]} | median)
  l=$(printf '%s\n' ${case_lower[$m]} | median)
  case_ratio[$m]=$(awk -v l="$l" -v e="$e" 'BEGIN { printf "%.2f", l / e }')
done
rm -rf "$scratch/run"

# ---- system calls per record: (1000-record run - 1-record run) / 999 ---------
declare -A sys_rec ir_rec
syscalls() { # syscalls METHOD COUNT: total system calls of one run, children included
  fresh "$scratch/run" "$(sample "$2")"
  run_method "$1" "$scratch/run" "$STRACE" -f -c -o "$scratch/strace"
  awk '$NF == "total" { print $4 }' "$scratch/strace"
}
if [ -n "$STRACE" ] && "$STRACE" -f -c -o /dev/null true >/dev/null 2>&1; then
  echo "bench: system calls (strace)" >&2
  for m in "${methods[@]}"; do
    big=$(syscalls "$m" 1000); one=$(syscalls "$m" 1)
    sys_rec[$m]=$(awk -v b="$big" -v o="$one" 'BEGIN { r = (b - o) / 999; if (r > -0.005 && r < 0.005) r = 0; printf "%.2f", r }')
  done
else
  notes+=("syscalls/rec: strace not installed or not permitted (apt-get install strace); column skipped")
fi

# ---- instructions per record: (100-record run - 1-record run) / 99 -----------
# callgrind_total FILE: total Ir less the inclusive Ir of the functions whose
# names match BENCH_IR_EXCLUDE (default: the tools' clock-polling waits, whose
# count follows the wall clock rather than the work).
ir_exclude=${BENCH_IR_EXCLUDE-WaitMilliseconds}
callgrind_total() {
  if [ -z "$ir_exclude" ] || [ -z "$ANNOTATE" ]; then
    awk '/^(summary|totals):/ { print $2; exit }' "$1"
  else
    "$ANNOTATE" --auto=no --inclusive=yes --threshold=100 "$1" | awk -v x="$ir_exclude" '
      /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
      /^ *[0-9,]+ +\( *[0-9.]+%\) +[^ =]/ && $0 ~ x && !/PROGRAM TOTALS/ { gsub(",", "", $1); skip += $1 }
      END { print total - skip }'
  fi
}
instructions() { # instructions METHOD COUNT
  fresh "$scratch/run" "$(sample "$2")"
  if [ "$ir_tool" = callgrind ]; then
    # The process itself, not its children (command.com's cost is the same
    # for every size and cancels in the difference anyway).
    run_method "$1" "$scratch/run" "$VALGRIND" --tool=callgrind --trace-children=no \
      --callgrind-out-file="$scratch/callgrind.out"
    callgrind_total "$scratch/callgrind.out"
  else
    run_method "$1" "$scratch/run" "$PERF" stat -x, -e instructions:u -o "$scratch/perf"
    awk -F, '$3 ~ /^instructions/ { print $1; exit }' "$scratch/perf"
  fi
}
ir_tool=""
ANNOTATE=$(command -v callgrind_annotate || true)
if [ -n "$VALGRIND" ] && "$VALGRIND" --tool=callgrind --callgrind-out-file=/dev/null true >/dev/null 2>&1; then
  ir_tool=callgrind
elif [ -n "$PERF" ] && "$PERF" stat -x, -e instructions:u -o "$scratch/perf" true >/dev/null 2>&1 &&
     awk -F, '$3 ~ /^instructions/ { exit !($1 ~ /^[0-9]+$/) }' "$scratch/perf"; then
  ir_tool=perf
  notes+=("instr/rec: valgrind not installed; counted with perf stat -e instructions:u (children included)")
else
  notes+=("instr/rec: neither valgrind (apt-get install valgrind) nor a working perf stat; column skipped")
fi
if [ -n "$ir_tool" ]; then
  echo "bench: instructions ($ir_tool)" >&2
  for m in "${methods[@]}"; do
    run_m=$m
    if [ "$ir_tool" = callgrind ] && [ "$m" = cp+sync ]; then run_m=cp-only; fi
    if [ "$run_m" = cp-only ]; then
      # Under callgrind, count cp itself rather than the shell around it.
      big=$(fresh "$scratch/run" "$(sample 100)"; cd "$scratch/run" &&
            "$VALGRIND" --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$CP" PLAYERS.QZT copy >/dev/null 2>&1 &&
            callgrind_total "$scratch/callgrind.out") || die "callgrind cp failed"
      one=$(fresh "$scratch/run" "$(sample 1)"; cd "$scratch/run" &&
            "$VALGRIND" --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$CP" PLAYERS.QZT copy >/dev/null 2>&1 &&
            callgrind_total "$scratch/callgrind.out") || die "callgrind cp failed"
    else
      big=$(instructions "$m" 100); one=$(instructions "$m" 1)
    fi
    if [ "$run_m" != cp-only ] && [ "$ir_tool" = callgrind ]; then
      again=$(instructions "$m" 1)
      if awk -v a="$again" -v o="$one" 'BEGIN { d = a - o; exit !(d * d > (o / 1000) ^ 2) }'; then
        notes+=("instr/rec: $m gave $one and $again instructions on two identical 1-record runs (over 0.1% apart); its figure is noisy")
      fi
    fi
    ir_rec[$m]=$(awk -v b="$big" -v o="$one" 'BEGIN { r = (b - o) / 99; printf "%d", r < 0 ? -int(-r + 0.5) : int(r + 0.5) }')
  done
fi
# ---- plyview's JSON dump of the largest file -------------------------------
dump_n=${sizes[${#sizes[@]}-1]}
dump_file=$(sample "$dump_n")
dump_times=()
for ((r = 0; r < reps; r++)); do
  t0=$(now)
  dump_bytes=$("$bin/plyview" --json "$dump_file" | wc -c) || die "plyview --json failed"
  t1=$(now)
  dump_times+=($((t1 - t0)))
done
dump_med=$(printf '%s\n' "${dump_times[@]}" | median)
echo "bench: plyview --json of $dump_n records done" >&2

rm -rf "$scratch/run"
if [ -z "$GNU_TIME" ]; then
  notes+=("peak RSS: /usr/bin/time missing (apt-get install time); VmHWM polled in /proc instead, approximate (~)")
fi

# ---- the table ----------------------------------------------------------------
echo
echo "Wall time, median of $reps runs (each in a fresh directory, after sync); $(nproc) cores"
printf '%8s  %-9s %11s %11s %10s %9s %12s\n' records method "median ms" "us/record" "x cp+sync" "x dd" "peak RSS kB"
for n in "${sizes[@]}"; do
  for m in "${methods[@]}"; do
    r=${rss[$n,$m]:--}
    awk -v n="$n" -v m="$m" -v t="${med[$n,$m]}" -v c="${med[$n,cp+sync]}" -v d="${med[$n,dd]}" -v r="$r" \
      'BEGIN { printf "%8d  %-9s %11.2f %11.2f %10.2f %9.2f %12s\n", n, m, t / 1000, t / n, t / c, t / d, r }'
  done
done
echo
echo "Per-record costs (by difference, so start-up cancels) and ratios"
last=${sizes[${#sizes[@]}-1]}
printf '%-9s %13s %14s %18s %17s\n' method "syscalls/rec" "instr/rec" "lower/EXACT name" "x cp+sync@$last"
for m in "${methods[@]}"; do
  c=${case_ratio[$m]:--}
  x=$(awk -v t="${med[$last,$m]}" -v c="${med[$last,cp+sync]}" 'BEGIN { printf "%.2f", t / c }')
  printf '%-9s %13s %14s %18s %17s\n' "$m" "${sys_rec[$m]:-n/a}" "${ir_rec[$m]:-n/a}" "$c" "$x"
done
echo
echo "syscalls/rec: strace -f -c, (1000 records - 1 record) / 999."
if [ "$ir_tool" = callgrind ]; then
  echo "instr/rec: callgrind Ir, (100 records - 1 record) / 99; tools without command.com, cp+sync as cp alone."
  if [ -n "$ir_exclude" ] && [ -n "$ANNOTATE" ]; then
    echo "           Functions matching /$ir_exclude/ (clock-polling waits) are left out (BENCH_IR_EXCLUDE)."
  fi
elif [ "$ir_tool" = perf ]; then
  echo "instr/rec: perf stat instructions:u, (100 records - 1 record) / 99, clock-polling waits included."
fi
echo "lower/EXACT name: median time of players.qzt beside $case_files other files over PLAYERS.QZT alone, $case_records records."
awk -v n="$dump_n" -v t="$dump_med" -v b="$dump_bytes" -v r="$reps" \
  'BEGIN { printf "plyview --json of %d records into a pipe: median of %d runs %.2f s, %d bytes (%d per record)\n", n, r, t / 1e6, b, b / n }'
fi  # the local disk

# ==== the slow share ==========================================================
# Every run gets a mount of its own: slowfs shows $scratch/under at
# $scratch/share, holds each request for the delay, and writes its counts by
# kind when unmounted. The requests of a record are those of a run of the
# share's size less those of a 1-record run, over the difference in records.
FUSERMOUNT=$(command -v fusermount3 || true)
unmount_share() {
  if [ -n "$FUSERMOUNT" ]; then "$FUSERMOUNT" -u "$scratch/share"; else umount "$scratch/share"; fi
}
# mount_share DELAY_US COUNTS
mount_share() {
  mkdir -p "$scratch/share"
  "$bin/slowfs" --delay-us "$1" --counts "$2" "$scratch/under" "$scratch/share" 2>"$scratch/slowfs.log" &
  share_pid=$!
  local i
  for ((i = 0; i < 1000; i++)); do
    mountpoint -q "$scratch/share" && return 0
    kill -0 "$share_pid" 2>/dev/null || break
    sleep 0.01
  done
  echo "bench: slowfs did not mount $scratch/share; its output:" >&2
  sed 's/^/  | /' "$scratch/slowfs.log" >&2
  exit 1
}
finish_share() {
  unmount_share || die "cannot unmount $scratch/share"
  local rc=0
  wait "$share_pid" || rc=$?
  share_pid=""
  [ "$rc" -eq 0 ] || die "slowfs exited $rc: $(cat "$scratch/slowfs.log")"
}
# share_run METHOD DELAY_MS SAMPLE COUNTS: one run on a fresh share; its
# wall time in microseconds goes to share_time.
share_run() {
  local us
  us=$(awk -v d="$2" 'BEGIN { printf "%d", d * 1000 + 0.5 }')
  fresh "$scratch/under" "$3"
  mount_share "$us" "$4"
  share_time=$(timed "$1" "$scratch/share")
  finish_share
}
# Whether the share gave the bytes the local disk gives (the conversions run
# once on the local disk for this).
check_share_result() { # METHOD SAMPLE
  local expect="$scratch/expect.$1.${2##*.}"
  case $1 in
    plyconva|plyconvb)
      if [ ! -e "$expect" ]; then
        fresh "$scratch/run" "$2"
        run_method "$1" "$scratch/run"
        "$CP" "$scratch/run/PLAYERS.QZT" "$expect"
        rm -rf "$scratch/run"
      fi
      cmp -s "$scratch/under/PLAYERS.QZT" "$expect" ;;
    --check) cmp -s "$scratch/under/PLAYERS.QZT" "$2" && [ ! -e "$scratch/under/PLAYERS.BAK" ] ;;
    cp+sync) cmp -s "$scratch/under/copy" "$2" ;;
  esac || die "$1 on the share left other bytes than on the local disk"
}

share_skip=""
if ! want share; then
  :
elif [ ! -x "$bin/slowfs" ]; then
  share_skip="no $bin/slowfs: it is built when libfuse3's development files are there (apt-get install libfuse3-dev, then build again)"
elif [ ! -c /dev/fuse ]; then
  share_skip="no /dev/fuse (modprobe fuse)"
elif [ "$(id -u)" -ne 0 ] && [ -z "$FUSERMOUNT" ]; then
  share_skip="not root and no fusermount3 (apt-get install fuse3)"
elif [ ${#share_delays[@]} -eq 0 ]; then
  share_skip="BENCH_SHARE_DELAYS is empty"
fi
[ -z "$share_skip" ] || notes+=("slow share: skipped: $share_skip")

if want share && [ -z "$share_skip" ]; then
share_methods=(plyconva plyconvb --check cp+sync)
echo "bench: slow share: $share_records records, delays ${share_delays[*]} ms, $share_reps repetitions" >&2
src=$(sample "$share_records")
one=$(sample 1)

declare -A share_med share_totals
for d in "${share_delays[@]}"; do
  declare -A times=()
  for ((r = 1; r <= share_reps; r++)); do
    echo "bench: share, $d ms per request, repetition $r/$share_reps" >&2
    for m in "${share_methods[@]}"; do
      share_run "$m" "$d" "$src" "$scratch/counts.$m"
      times[$m]+="$share_time "
      check_share_result "$m" "$src"
      share_totals[$m]+="$(awk '{ t += $2 } END { print t }' "$scratch/counts.$m") "
    done
  done
  for m in "${share_methods[@]}"; do
    share_med[$d,$m]=$(printf '%s\n' ${times[$m]} | median)
  done
  unset times
done
for m in "${share_methods[@]}"; do
  share_run "$m" 0 "$one" "$scratch/counts1.$m"
  check_share_result "$m" "$one"
  range=$(printf '%s\n' ${share_totals[$m]} | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (lo != hi) print lo " to " hi }')
  [ -z "$range" ] || notes+=("share requests: the $share_records-record runs of $m made $range requests")
done
rm -rf "$scratch/under"

# Requests per record by kind: the kinds any method makes per record, the
# common ones first.
per_record() { # METHOD -> "kind value" lines
  awk -v n="$share_records" 'FNR == NR { one[$1] = $2; next } { big[$1] = $2 }
    END { for (k in big) one[k] += 0; for (k in one) { r = (big[k] - one[k]) / (n - 1); if (r > 0.005 || r < -0.005) printf "%s %.2f\n", k, r } }' \
    "$scratch/counts1.$1" "$scratch/counts.$1"
}
declare -A share_rec
kinds=()
for m in "${share_methods[@]}"; do
  while read -r k v; do share_rec[$m,$k]=$v; kinds+=("$k"); done < <(per_record "$m")
done
ordered=()
for k in lookup getattr open create flush release read write; do
  [[ " ${kinds[*]} " == *" $k "* ]] && ordered+=("$k")
done
for k in $(printf '%s\n' "${kinds[@]}" | sort -u); do
  [[ " ${ordered[*]} " == *" $k "* ]] || ordered+=("$k")
done

echo
echo "Slow share (slowfs: every request held for the delay, no name or attribute cached), $share_records records, median of $share_reps runs"
printf '%-9s %9s %11s %11s %10s\n' method "delay ms" "median ms" "ms/record" "x cp+sync"
for d in "${share_delays[@]}"; do
  for m in "${share_methods[@]}"; do
    awk -v m="$m" -v d="$d" -v n="$share_records" -v t="${share_med[$d,$m]}" -v c="${share_med[$d,cp+sync]}" \
      'BEGIN { printf "%-9s %9.2f %11.2f %11.3f %10.2f\n", m, d, t / 1000, t / 1000 / n, t / c }'
  done
done
echo
echo "Requests per record on the share, by kind: ($share_records-record run - 1-record run) / $((share_records - 1))"
printf '%-9s' method
for k in "${ordered[@]}"; do printf ' %8s' "$k"; done
printf ' %8s %23s\n' total "besides read and write"
for m in "${share_methods[@]}"; do
  printf '%-9s' "$m"
  total=0
  for k in "${ordered[@]}"; do
    v=${share_rec[$m,$k]:-0}
    printf ' %8.2f' "$v"
    total=$(awk -v t="$total" -v v="$v" 'BEGIN { print t + v }')
  done
  besides=$(awk -v t="$total" -v r="${share_rec[$m,read]:-0}" -v w="${share_rec[$m,write]:-0}" 'BEGIN { print t - r - w }')
  printf ' %8.2f %23.2f\n' "$total" "$besides"
done
echo "--check is plyconva --check. Nothing is cached, data included: a record's read and write are one request each."
fi  # the slow share

# ==== a real network client ==================================================
# For each client and round trip: the delaying proxy on a free port, the
# fixture's server behind it and its share mounted through the proxy; every
# method in turn on a fresh copy of the sample, made through the mount. The
# requests of a record are those of a run of the leg's size less those of a
# 1-record run, over the difference in records, from the SFTP server's log.
share_sh=$(cd "$(dirname "$0")/.." && pwd -P)/tests/support/share.sh
before_bin=""
if [ -n "${BENCH_BEFORE_BIN:-}" ]; then
  before_bin=$(cd "$BENCH_BEFORE_BIN" && pwd -P) || die "no directory $BENCH_BEFORE_BIN"
fi
read -r -a net_kinds <<<"${BENCH_NET_KINDS:-sshfs sshfs-nocache smb}"
read -r -a net_delays <<<"${BENCH_NET_DELAYS-0 0.5}"
net_records=${BENCH_NET_RECORDS:-1000}
net_reps=${BENCH_NET_REPS:-3}
proxy_pid=""
net_mount="$scratch/net"

# net_method METHOD DIR: one run of METHOD in DIR; "(before)" in METHOD
# takes the tools of BENCH_BEFORE_BIN. plyedit is one edit and its undo.
net_method() {
  local m=${1% (before)} tools=$bin rc=0
  [ "$m" = "$1" ] || tools=$before_bin
  case $m in
    plyconva|plyconvb) (cd "$2" && PATH=$tools "$tools/$m" >"$scratch/out" 2>&1) || rc=$? ;;
    --check) (cd "$2" && PATH=$tools "$tools/plyconva" --check >"$scratch/out" 2>&1) || rc=$? ;;
    plyedit) (cd "$2" && "$tools/plyedit" --record 0 --set Value19=4660 PLAYERS.QZT >"$scratch/out" 2>&1 &&
              "$tools/plyedit" --undo PLAYERS.QZT >>"$scratch/out" 2>&1) || rc=$? ;;
    cp+sync) (cd "$2" && "$CP" PLAYERS.QZT PLAYERS.BAK && "$SYNC") >"$scratch/out" 2>&1 || rc=$? ;;
  esac
  if [ "$rc" -ne 0 ]; then
    echo "bench: FAILED: $1 in $2 exited $rc; its output:" >&2
    sed 's/^/  | /' "$scratch/out" >&2
    exit 1
  fi
}
# net_fresh DIR SAMPLE: DIR holds only PLAYERS.QZT, a copy of SAMPLE made
# through the mount, flushed.
net_fresh() {
  find "$1" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
  "$CP" "$2" "$1/PLAYERS.QZT"
  "$SYNC"
}
# requests_since OFFSET: the SFTP requests logged after byte OFFSET of the log.
requests_since() {
  tail -c +$(($1 + 1)) "$net_mount.share/sftp.log" | grep -oE '^debug[0-9]: request [0-9]+: [a-z]+' |
    awk '$4 != "sent"' | wc -l
}
log_size() { stat -c %s "$net_mount.share/sftp.log" 2>/dev/null || echo 0; }
net_stop() {
  "$share_sh" stop "$net_mount" >/dev/null 2>&1 || true
  if [ -n "$proxy_pid" ]; then kill "$proxy_pid" 2>/dev/null || true; wait "$proxy_pid" 2>/dev/null || true; fi
  proxy_pid=""
}
net_free_port() {
  local p
  for ((p = 20000 + RANDOM % 20000; ; p++)); do
    ss -Hltn 2>/dev/null | grep -q "127.0.0.1:$p " || { echo "$p"; return; }
  done
}

net_skip=""
if want net; then
  if [ ! -x "$bin/delay_proxy" ]; then
    net_skip="no $bin/delay_proxy (build the default preset)"
  fi
fi
[ -z "$net_skip" ] || notes+=("network clients: skipped: $net_skip")

if want net && [ -z "$net_skip" ]; then
net_methods=(plyconva plyconvb --check plyedit)
if [ -n "$before_bin" ]; then
  for m in plyconva plyconvb --check plyedit; do net_methods+=("$m (before)"); done
fi
net_methods+=(cp+sync)
src=$(sample "$net_records")
one=$(sample 1)
declare -A net_med net_req
net_legs=()
for kind in "${net_kinds[@]}"; do
  why=$("$share_sh" check "${kind%-nocache}" 2>&1) || { notes+=("network client $kind: skipped: $why"); continue; }
  for d in "${net_delays[@]}"; do
    [ "$kind" != smb ] || [ "$d" = 0 ] || continue
    leg="$kind $d"
    net_legs+=("$leg")
    echo "bench: network client $kind, $d ms per round trip" >&2
    rm -rf "$net_mount" "$net_mount.share"
    if [ "$kind" = smb ]; then
      started=$("$share_sh" start smb "$net_mount") || die "share.sh start smb failed"
      dir=$(awk '$1 == "share" { print $2 }' <<<"$started")
    else
      server_port=$(net_free_port)
      client_port=$(net_free_port)
      [ "$client_port" != "$server_port" ] || client_port=$((server_port + 1))
      "$bin/delay_proxy" "$client_port" "$server_port" "$(awk -v d="$d" 'BEGIN { printf "%d", d * 500 + 0.5 }')" \
        >"$scratch/proxy.out" 2>&1 &
      proxy_pid=$!
      for ((i = 0; i < 500; i++)); do grep -q ready "$scratch/proxy.out" 2>/dev/null && break; sleep 0.01; done
      started=$(SHARE_SERVER_PORT=$server_port SHARE_CLIENT_PORT=$client_port SHARE_SFTP_LOG_LEVEL=DEBUG3 \
        "$share_sh" start "$kind" "$net_mount") || { net_stop; die "share.sh start $kind failed"; }
      dir=$net_mount
    fi
    declare -A times=()
    for ((r = 1; r <= net_reps; r++)); do
      for m in "${net_methods[@]}"; do
        net_fresh "$dir" "$src"
        t0=$(now); net_method "$m" "$dir"; t1=$(now)
        times[$m]+="$((t1 - t0)) "
      done
    done
    for m in "${net_methods[@]}"; do
      net_med[$leg,$m]=$(printf '%s\n' ${times[$m]} | median)
      if [ "$kind" != smb ]; then
        net_fresh "$dir" "$src"; o=$(log_size); net_method "$m" "$dir"; big=$(requests_since "$o")
        net_fresh "$dir" "$one"; o=$(log_size); net_method "$m" "$dir"; small=$(requests_since "$o")
        net_req[$leg,$m]=$(awk -v b="$big" -v s="$small" -v n="$net_records" 'BEGIN { printf "%.2f", (b - s) / (n - 1) }')
      fi
    done
    unset times
    net_stop
  done
done
rm -rf "$net_mount" "$net_mount.share"

echo
echo "Network clients (tests/support/share.sh on 127.0.0.1, the delaying proxy between), $net_records records, median of $net_reps runs"
echo "plyedit is one edit and its --undo; requests per record from the SFTP server's log, (N-record run - 1-record run) / (N - 1)"
printf '%-22s %-20s %11s %10s %12s %10s\n' leg method "median ms" "x cp+sync" "req/record" "x before"
for leg in "${net_legs[@]}"; do
  for m in "${net_methods[@]}"; do
    ratio="-"
    if [ -n "$before_bin" ] && [[ $m != *"(before)" ]] && [ "$m" != cp+sync ]; then
      ratio=$(awk -v a="${net_med[$leg,$m]}" -v b="${net_med[$leg,$m (before)]}" 'BEGIN { printf "%.2f", a / b }')
    fi
    awk -v l="$leg ms" -v m="$m" -v t="${net_med[$leg,$m]}" -v c="${net_med[$leg,cp+sync]}" -v q="${net_req[$leg,$m]:--}" \
      -v x="$ratio" 'BEGIN { printf "%-22s %-20s %11.1f %10.2f %12s %10s\n", l, m, t / 1000, t / c, q, x }'
  done
done
fi  # the network clients

for note in "${notes[@]}"; do echo "note: $note"; done
