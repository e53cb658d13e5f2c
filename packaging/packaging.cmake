# The packages, made with CPack from the install rules: on Linux a Debian
# package of the programs, their man pages, the README, a changelog and a
# copyright file; in the Windows cross build a .zip of the programs, a short
# text on how to use them and the copyright file. Included at the end of the
# top-level CMakeLists.txt.
#
#   cmake --workflow --preset package           # build/package/plyconv_VERSION_ARCH.deb
#   cmake --workflow --preset windows-package   # build/windows-package/plyconv-VERSION-win64.zip
#
# Two builds of one commit give the same bytes: every file of a package
# carries the build's date (cmake/source_date.cmake), the man pages and the
# changelog are compressed without names or times, and the programs are
# built without the build's directories in them.

# The maintainer the package names: a distributor sets its own
# (-DPLYCONV_PACKAGE_CONTACT="Name <address>").
set(PLYCONV_PACKAGE_CONTACT "The plyconv developers <plyconv@example.org>"
  CACHE STRING "Maintainer named in the Debian package, its changelog and copyright file")

set(CPACK_PACKAGE_NAME plyconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PLYCONV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrade the player file PLAYERS.QZT to layout A or B")
# The extended description, in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[plyconva and plyconvb upgrade the player file of the multi-user
application in place, to layout A or B, through the command interpreter
command.com they bring along; plyview shows the records of a player file
field by field and compares a file with its conversion, plyedit mends
fields of a record in place with an undo, and make-players writes a
sample one.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake.in ${CMAKE_BINARY_DIR}/cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-project.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pre-package.cmake.in ${CMAKE_BINARY_DIR}/pre-package.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/pre-package.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # The programs and the text side by side at the top of the zip's folder;
  # the text with Windows line ends.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/COPYRIGHT.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/COPYRIGHT.txt DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
  # The changelog as Debian installs it, made from CHANGELOG.md with the
  # build's date on the newest release: compressed, without name or time.
  # The date and the maintainer it names change with a commit or a setting,
  # not with CHANGELOG.md: a file of their own, rewritten only when they
  # change, makes the changelog again.
  find_program(PLYCONV_GZIP gzip REQUIRED)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/changelog-stamp
    CONTENT "${PLYCONV_SOURCE_DATE_EPOCH}\n${PLYCONV_PACKAGE_CONTACT}\n" @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${CMAKE_BINARY_DIR}/changelog
      -DVERSION=${PROJECT_VERSION} "-DCONTACT=${PLYCONV_PACKAGE_CONTACT}" -DDATE_EPOCH=${PLYCONV_SOURCE_DATE_EPOCH}
      -P ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
    COMMAND ${PLYCONV_GZIP} -9nkf changelog
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
      ${CMAKE_BINARY_DIR}/changelog-stamp
    VERBATIM)
  add_custom_target(package-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  # The operator's manual, compressed the same way; the man pages and
  # --help name it by its installed path.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/manual.md.gz
    COMMAND sh -c "${PLYCONV_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/manual.md > manual.md.gz"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/manual.md
    VERBATIM)
  add_custom_target(package-manual ALL DEPENDS ${CMAKE_BINARY_DIR}/manual.md.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/manual.md.gz ${CMAKE_BINARY_DIR}/copyright
    ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
include(CPack)

# The package's own tests, for the package presets, which build no other:
# its file list, its fields, stripped programs, lintian's verdict on a .deb,
# and the programs run from the unpacked package; and a second build in
# another directory that must give the same bytes.
option(PLYCONV_PACKAGE_TEST "Test the package made by cpack (the package presets)" OFF)
if(PLYCONV_PACKAGE_TEST)
  enable_testing()
  if(WIN32)
    set(_package ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}.zip)
    set(_generator ZIP)
  else()
    set(_generator DEB)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(_package ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${_arch}.deb)
  endif()
  add_test(NAME package_contents
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-package.sh ${_package} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
  # The second build is configured as this one.
  set(_again -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DBUILD_TESTING=OFF -DPLYCONV_WERROR=${PLYCONV_WERROR}
    -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX} -DCMAKE_INSTALL_BINDIR=${CMAKE_INSTALL_BINDIR}
    "-DPLYCONV_PACKAGE_CONTACT=${PLYCONV_PACKAGE_CONTACT}")
  if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND _again -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
  endif()
  add_test(NAME package_reproducible
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-reproducible.sh ${_package} ${PROJECT_SOURCE_DIR} ${_generator} ${_again})
  set_tests_properties(package_reproducible PROPERTIES TIMEOUT 1800)
endif()
