#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time
# (SECONDS_PER_TARGET, default 60). Each target keeps its corpus in
# build/fuzz/corpus/TARGET and starts from sample player files as seeds; a
# crashing input lands in build/fuzz/crashes/TARGET/. Exits nonzero when any
# target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: fuzz/run.sh [SECONDS_PER_TARGET]" >&2; exit 2 ;;
esac

cmake --preset fuzz
cmake --build --preset fuzz

out=build/fuzz
bin=$out/bin
record=18688

# Seeds: a sample record for the one-record targets, a file of three for the run.
mkdir -p "$out/seeds/one" "$out/seeds/file"
"$bin/make-players" "$out/seeds/one/sample" 1 7 >/dev/null
"$bin/make-players" "$out/seeds/file/sample" 3 7 >/dev/null

failed=()
for job in fuzz_convert_a:1:one fuzz_convert_b:1:one fuzz_run:4:file; do
  IFS=: read -r target records seeds <<<"$job"
  corpus=$out/corpus/$target
  crashes=$out/crashes/$target
  mkdir -p "$corpus" "$crashes"
  echo "== $target for ${seconds}s"
  if ! "$bin/$target" -max_total_time="$seconds" -max_len=$((records * record)) -len_control=0 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "$out/seeds/$seeds"; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes in ${failed[*]}; inputs in $out/crashes/" >&2
  exit 1
fi
echo "fuzz: no crashes"
