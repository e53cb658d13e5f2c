# plyconv_require_package(PACKAGE DEBIAN_PACKAGE [find_package arguments...])
#
# Finds a package the build needs; when it is missing, configure stops with
# one message that names the Debian package that holds it and the set-up
# script that installs whatever is missing. In the Windows cross build,
# GoogleTest is the one tools/dev builds for mingw.
macro(plyconv_require_package package debian)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    if(CMAKE_CROSSCOMPILING AND "${package}" STREQUAL "GTest")
      message(FATAL_ERROR "GoogleTest for mingw-w64 not found (GTest_ROOT=${GTest_ROOT}). "
        "Run tools/dev windows, which installs the cross compiler, Wine and GoogleTest's sources (Debian's "
        "googletest) when they are missing and builds GoogleTest for mingw into build/gtest-mingw.")
    endif()
    message(FATAL_ERROR "${package} not found: it is in Debian's package ${debian}. "
      "Run tools/dev test (or tools/dev demo), which installs what the build needs, "
      "or install it yourself: apt-get install ${debian}")
  endif()
endmacro()
