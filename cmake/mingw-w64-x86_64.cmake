# CMake toolchain file: cross-compile for 64-bit Windows with Debian's
# mingw-w64 (posix thread model) and run the results under Wine.
#
#   cmake -S . -B build/win --toolchain cmake/mingw-w64-x86_64.cmake
#
# Packages: g++-mingw-w64-x86-64-posix wine64 (see cmake/README-windows.md).
#
# Host headers and libraries are not searched (find root mode ONLY), except for
# the header-only nlohmann/json, staged below so that find_package(nlohmann_json)
# finds it without /usr/include reaching the compiler.
# Set PLYCONV_HOST_HEADER_ONLY=OFF to forbid even that.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER   NAMES ${_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER  NAMES ${_mingw}-windres)
find_program(CMAKE_AR           NAMES ${_mingw}-gcc-ar-posix ${_mingw}-ar)
find_program(CMAKE_RANLIB       NAMES ${_mingw}-gcc-ranlib-posix ${_mingw}-ranlib)

# Only the mingw-w64 sysroot (plus whatever the caller adds to
# CMAKE_FIND_ROOT_PATH or passes as <Pkg>_ROOT / CMAKE_PREFIX_PATH, e.g. the
# GoogleTest prefix from tools/build-gtest-mingw.sh).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ONLY mode re-roots a prefix given as <Pkg>_ROOT or CMAKE_PREFIX_PATH under
# the find roots, unless it already lies under one. So the GTest_ROOT and
# CMAKE_PREFIX_PATH given on the command line become find roots themselves.
foreach(_p IN LISTS GTest_ROOT CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_p}")
endforeach()

# Static runtime: the .exe files need no libgcc/libstdc++/winpthread DLLs, so
# Wine (and a bare Windows machine) can start them from anywhere.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# ctest, add_test and gtest_discover_tests run the .exe files through Wine.
get_filename_component(_plyconv_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_plyconv_root}/tools/wine-run.sh")

# Header-only host packages that are safe to use for the target: nlohmann/json.
# Its headers are exposed through a small staging prefix in the build tree
# that holds only include/nlohmann (a link to /usr/include/nlohmann) and a copy
# of the package's CMake config, so find_package(nlohmann_json) works as on the
# host while /usr/include itself (glibc headers) never reaches the compiler.
option(PLYCONV_HOST_HEADER_ONLY "Stage header-only nlohmann/json from the host" ON)
get_property(_plyconv_in_try GLOBAL PROPERTY IN_TRY_COMPILE)
if(PLYCONV_HOST_HEADER_ONLY AND NOT _plyconv_in_try
   AND EXISTS /usr/include/nlohmann/json.hpp
   AND EXISTS /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake)
  set(_stage "${CMAKE_BINARY_DIR}/host-header-only")
  if(NOT EXISTS "${_stage}/include/nlohmann")
    file(MAKE_DIRECTORY "${_stage}/include" "${_stage}/share/cmake")
    file(CREATE_LINK /usr/include/nlohmann "${_stage}/include/nlohmann" SYMBOLIC)
    file(COPY /usr/share/cmake/nlohmann_json DESTINATION "${_stage}/share/cmake")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${_stage}")
endif()
