#!/usr/bin/env bash
# Checks that a package is reproducible, as the package presets' test:
#
#   packaging/check-reproducible.sh PACKAGE SOURCE_DIR GENERATOR CMAKE_ARGUMENT...
#
# Builds the programs again from SOURCE_DIR in a scratch directory of another
# name, configured with the CMAKE_ARGUMENTs, packs them with cpack's
# GENERATOR (DEB or ZIP), and compares the two packages byte for byte. On a
# difference it shows the two file lists and where the bytes first differ.
set -euo pipefail
export LC_ALL=C
package=$1 source=$2 generator=$3
shift 3
fail() { echo "check-reproducible: $*" >&2; exit 1; }
[ -f "$package" ] || fail "no package $package"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
again=$scratch/another-build
cmake -S "$source" -B "$again" "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "configure failed"; }
cmake --build "$again" -j "${PLYCONV_JOBS:-6}" >>"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "build failed"; }
(cd "$again" && cpack -G "$generator") >>"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; fail "cpack failed"; }
other=$again/$(basename "$package")
[ -f "$other" ] || fail "the second build made no $(basename "$package")"
if ! cmp -s "$package" "$other"; then
  case $package in
  *.deb) list() { dpkg-deb -c "$1"; } ;;
  *) list() { unzip -lv "$1" 2>/dev/null || cmake -E tar tvf "$1"; } ;;
  esac
  diff <(list "$package") <(list "$other") >&2 || true
  cmp "$package" "$other" >&2 || true
  fail "two builds of one commit differ: $package and one built in $again"
fi
echo "check-reproducible: a second build in another directory made the same $(basename "$package")"
