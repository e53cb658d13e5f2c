#!/usr/bin/env bash
# Times both tools on sample player files and reports their peak memory.
# Usage: tools/benchmark.sh [BIN_DIR] [COUNTS...]   (default build/default/bin, 1 1869 10000)
set -euo pipefail
bin=$(realpath "${1:-build/default/bin}")
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 1869 10000)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

printf '%-9s %8s %10s %10s %12s\n' tool records seconds MB/s "peak RSS kB"
for count in "${counts[@]}"; do
  "$bin/make-players" "$scratch/source" "$count"
  bytes=$(stat -c %s "$scratch/source")
  for tool in plyconva plyconvb; do
    cp "$scratch/source" "$scratch/PLAYERS.QZT"
    start=$(date +%s.%N)
    (cd "$scratch" && PATH="$bin" /usr/bin/time -f %M -o "$scratch/rss" "$bin/$tool" >/dev/null)
    end=$(date +%s.%N)
    seconds=$(echo "$end - $start" | bc -l)
    rate=$(echo "$bytes / 1048576 / $seconds" | bc -l)
    printf '%-9s %8d %10.3f %10.1f %12s\n' "$tool" "$count" "$seconds" "$rate" "$(cat "$scratch/rss")"
  done
done
