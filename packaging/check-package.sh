#!/usr/bin/env bash
# Checks a package that cpack made, as the package presets' test:
#
#   packaging/check-package.sh PACKAGE VERSION WINE_RUNNER
#
# A .deb: its exact file list with owners and modes, its name, version and
# dependencies, stripped programs, lintian's verdict (where lintian is
# installed: no tag at all, at every level); then, unpacked into a scratch
# directory, every program answers --version, --help names a manual the
# package holds, plyconva converts a sample with only the package's bin
# directory on PATH, and the man page renders.
# A .zip: its exact file list; every program a static Windows program that
# answers --version under Wine.
set -euo pipefail
export LC_ALL=C
package=$1 version=$2 wine_run=$3
programs=(command.com make-players plyconva plyconvb plyedit plyview)
fail() { echo "check-package: $*" >&2; exit 1; }
[ -f "$package" ] || fail "no package $package (run cmake --workflow --preset package)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# same NAME EXPECTED ACTUAL: fails with both when they differ.
same() {
  [ "$2" = "$3" ] || fail "$1 differs from what it should be:
--- expected
$2
--- found
$3"
}

case $package in
*.deb)
  # Every entry: type and mode, owner, path.
  expected="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
$(for p in "${programs[@]}"; do echo "-rwxr-xr-x root/root ./usr/bin/$p"; done)
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/plyconv/
-rw-r--r-- root/root ./usr/share/doc/plyconv/README.md
-rw-r--r-- root/root ./usr/share/doc/plyconv/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/plyconv/copyright
-rw-r--r-- root/root ./usr/share/doc/plyconv/manual.md.gz
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
$(for p in "${programs[@]}"; do echo "-rw-r--r-- root/root ./usr/share/man/man1/$p.1.gz"; done)"
  same "the file list" "$expected" "$(dpkg-deb -c "$package" | awk '{ print $1, $2, $6 }' | sort -k3)"
  same "the package name" plyconv "$(dpkg-deb -f "$package" Package)"
  same "the version" "$version" "$(dpkg-deb -f "$package" Version)"
  dpkg-deb -f "$package" Depends | grep -q 'libc6' || fail "the package depends on no libc6"
  if command -v lintian >/dev/null; then
    # Run as root, lintian says so on standard error; its verdict is on standard output.
    tags=$(lintian -I --pedantic "$package" 2>/dev/null) || fail "lintian failed on the package:
$tags"
    same "what lintian -I --pedantic reports" "" "$tags"
  else
    echo "check-package: lintian is not installed; its check is skipped"
  fi

  dpkg-deb -x "$package" "$scratch/root"
  bin=$scratch/root/usr/bin
  copyright=$scratch/root/usr/share/doc/plyconv/copyright
  grep -q "^Copyright: 2026 the plyconv authors" "$copyright" || fail "the copyright file holds no copyright notice"
  grep -q "WITHOUT WARRANTY OF ANY KIND" "$copyright" || fail "the copyright file holds no licence text"
  same "the changelog's newest entry" "plyconv ($version) unstable; urgency=medium" \
    "$(gzip -dc "$scratch/root/usr/share/doc/plyconv/changelog.gz" | head -n 1)"
  for p in "${programs[@]}"; do
    if readelf -S "$bin/$p" | grep -qE '\.symtab|\.debug_'; then fail "$p is not stripped"; fi
    same "$p --version" "$p $version" "$("$bin/$p" --version | head -n 1)"
  done
  manual=$("$bin/plyconva" --help | sed -n 's/^Full documentation: man plyconva, and //p')
  [ -n "$manual" ] && [ -f "$scratch/root$manual" ] || fail "--help names a manual the package does not hold: '$manual'"
  mkdir "$scratch/players"
  (cd "$scratch/players" && "$bin/make-players" PLAYERS.QZT 3 && PATH=$bin "$bin/plyconva" >"$scratch/out")
  same "the conversion's lines" "Exec successful. Child process exit code = 0
All Done!" "$(tr -d '\r' <"$scratch/out")"
  if command -v man >/dev/null; then
    man -l "$scratch/root/usr/share/man/man1/plyconva.1.gz" 2>/dev/null | grep -q 'plyconva - convert the player file' ||
      fail "man does not render plyconva.1.gz"
  fi
  ;;
*.zip)
  top=plyconv-$version-win64
  expected="$(for f in COPYRIGHT.txt README.txt command.com make-players.exe plyconva.exe plyconvb.exe plyedit.exe plyview.exe; do echo "$top/$f"; done)"
  (cd "$scratch" && cmake -E tar xf "$package")
  same "the file list" "$expected" "$(cd "$scratch" && find "$top" -type f | sort)"
  # README.txt names every program to copy, and why command.com must be there.
  for p in "${programs[@]}"; do
    name=$p
    [ "$p" = command.com ] || name=$p.exe
    grep -q "$name" "$scratch/$top/README.txt" || fail "README.txt does not name $name"
  done
  grep -q "exit status 3" "$scratch/$top/README.txt" || fail "README.txt does not say what a missing command.com does"
  grep -q "Copyright: 2026 the plyconv authors" "$scratch/$top/COPYRIGHT.txt" || fail "COPYRIGHT.txt holds no copyright notice"
  grep -q "^License: Expat" "$scratch/$top/COPYRIGHT.txt" || fail "COPYRIGHT.txt names no licence"
  grep -q "WITHOUT WARRANTY OF ANY KIND" "$scratch/$top/COPYRIGHT.txt" || fail "COPYRIGHT.txt holds no licence text"
  for p in "${programs[@]}"; do
    exe=$scratch/$top/$p
    [ "$p" = command.com ] || exe=$exe.exe
    [ "$(head -c 2 "$exe")" = MZ ] || fail "$p is not a Windows program"
    same "$p --version" "$p $version" "$("$wine_run" "$exe" --version | tr -d '\r' | head -n 1)"
  done
  ;;
*) fail "not a .deb or .zip: $package" ;;
esac
echo "check-package: $package holds what it should"
