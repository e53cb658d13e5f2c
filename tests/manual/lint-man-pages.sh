#!/usr/bin/env bash
# lint-man-pages.sh DIR: every NAME.1 in DIR passes "mandoc -T lint" and
# "man --warnings" without a message. Exits 77 (skipped) without mandoc.
set -uo pipefail
dir=$1
command -v mandoc >/dev/null || { echo "lint-man-pages: mandoc is not installed; skipped"; exit 77; }
pages=("$dir"/*.1)
[ -f "${pages[0]}" ] || { echo "lint-man-pages: no pages in $dir" >&2; exit 1; }
status=0
for page in "${pages[@]}"; do
  found=$(mandoc -T lint -W style "$page" 2>&1)
  if [ -n "$found" ]; then echo "$found" >&2; status=1; fi
  if command -v man >/dev/null; then
    found=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$found" ]; then echo "man --warnings $page: $found" >&2; status=1; fi
  fi
done
[ $status -eq 0 ] && echo "lint-man-pages: ${#pages[@]} pages clean"
exit $status
