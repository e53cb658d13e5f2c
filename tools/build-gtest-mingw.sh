#!/usr/bin/env bash
# Build GoogleTest and GoogleMock from Debian's googletest sources
# (/usr/src/googletest) for 64-bit Windows with the mingw-w64 toolchain file,
# and install the static libraries and CMake package config into PREFIX:
#
#   tools/build-gtest-mingw.sh PREFIX
#   cmake ... --toolchain cmake/mingw-w64-x86_64.cmake -DGTest_ROOT=PREFIX
#
# Idempotent: a second run with the same sources and toolchain file does nothing.
# GTEST_SRC overrides the source directory.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PREFIX" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
src=${GTEST_SRC:-/usr/src/googletest}
mkdir -p "$1"
prefix=$(cd "$1" && pwd)

if [ ! -f "$src/CMakeLists.txt" ]; then
  echo "build-gtest-mingw.sh: no sources in $src (apt-get install googletest)" >&2
  exit 1
fi

# What the installed build depends on: the source package version and the
# toolchain file. Same stamp: nothing to do.
version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)
stamp="googletest $version $src $(sha256sum "$toolchain" | cut -d' ' -f1)"
if [ -f "$prefix/.plyconv-gtest-stamp" ] &&
   [ "$(cat "$prefix/.plyconv-gtest-stamp")" = "$stamp" ] &&
   [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "build-gtest-mingw.sh: up to date in $prefix"
  exit 0
fi

build=$prefix/.build
rm -rf "$build"
cmake -S "$src" -B "$build" -G "Unix Makefiles" \
  --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON \
  -Dgtest_disable_pthreads=OFF \
  -DPLYCONV_HOST_HEADER_ONLY=OFF \
  >"$prefix/.build.log" 2>&1 || { cat "$prefix/.build.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" >>"$prefix/.build.log" 2>&1 ||
  { tail -50 "$prefix/.build.log" >&2; exit 1; }
cmake --install "$build" >>"$prefix/.build.log" 2>&1 ||
  { tail -50 "$prefix/.build.log" >&2; exit 1; }
rm -rf "$build"
printf '%s\n' "$stamp" >"$prefix/.plyconv-gtest-stamp"
echo "build-gtest-mingw.sh: installed into $prefix"
