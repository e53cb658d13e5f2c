#!/usr/bin/env bash
# The demo: a sample player file in a scratch directory, checked, converted
# and shown before and after. Usage: tools/demo.sh BIN_DIR DEMO_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
demo=$2
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"
"$bin/make-players" PLAYERS.QZT 100
run() {
  echo
  echo "\$ $*"
  PATH="$bin" "$@"
}
show() {
  echo
  echo "\$ plyview --layout $1 --record 0 PLAYERS.QZT   (a few of its fields)"
  "$bin/plyview" --layout "$1" --record 0 PLAYERS.QZT >record.txt
  grep -E '^(RecordIndex|Text6) |^FirstTable\[1\]\.(Code509|Value513|Value515) |^SecondTable\[1\]\.(Code471|Code481) |^SourceHead ' record.txt
  rm record.txt
}
echo "A sample player file of 100 records in $demo"
show source
run plyconva --check
run plyconva
show a
echo
ls -l "$demo"
