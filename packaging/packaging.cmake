# The packages, made with CPack from the install rules: on Linux a Debian
# package of the programs, their man pages, the README and a copyright
# file; in the Windows cross build a .zip of the programs and a short text
# on how to use them. Included at the end of the top-level CMakeLists.txt.
#
#   cmake --workflow --preset package           # build/package/plyconv_VERSION_ARCH.deb
#   cmake --workflow --preset windows-package   # build/windows-package/plyconv-VERSION-win64.zip

set(PLYCONV_PACKAGE_CONTACT "The plyconv developers <plyconv@localhost>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME plyconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PLYCONV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upgrade the player file PLAYERS.QZT to layout A or B")
set(CPACK_PACKAGE_DESCRIPTION
  "plyconva and plyconvb upgrade the player file of the multi-user application in place, to layout A or B, through the command interpreter command.com they bring along; plyview shows the records of a player file field by field and compares a file with its conversion, plyedit mends fields of a record in place with an undo, and make-players writes a sample one.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  # The programs and the text side by side at the top of the zip's folder;
  # the text with Windows line ends.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
include(CPack)

# The package's own test, for the package presets, which build no other:
# its file list, its fields, stripped programs, and the programs run from
# the unpacked package.
option(PLYCONV_PACKAGE_TEST "Test the package made by cpack (the package presets)" OFF)
if(PLYCONV_PACKAGE_TEST)
  enable_testing()
  if(WIN32)
    set(_package ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}.zip)
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _arch OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(_package ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${_arch}.deb)
  endif()
  add_test(NAME package_contents
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-package.sh ${_package} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
endif()
