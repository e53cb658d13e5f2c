# The date a build stands for, so that two builds of one commit are the same:
# SOURCE_DATE_EPOCH when the builder gives it, else the time of the last
# commit, else the release's own date. The man pages carry it as their date,
# and the packages as every file's time (packaging/packaging.cmake).
#
#   PLYCONV_SOURCE_DATE_EPOCH   seconds since 1970
#   PLYCONV_SOURCE_DATE         YYYY-MM-DD, in UTC

# The release's date, for a tree without git history (a source tarball).
set(PLYCONV_RELEASE_EPOCH 1797953460)  # 2026-12-22

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(PLYCONV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(PLYCONV_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE PLYCONV_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _git_status ERROR_QUIET)
    if(NOT _git_status EQUAL 0)
      set(PLYCONV_SOURCE_DATE_EPOCH "")
    endif()
  endif()
  if(NOT PLYCONV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(PLYCONV_SOURCE_DATE_EPOCH ${PLYCONV_RELEASE_EPOCH})
  endif()
endif()
if(NOT PLYCONV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${PLYCONV_SOURCE_DATE_EPOCH}")
endif()
# string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH.
set(_caller_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${PLYCONV_SOURCE_DATE_EPOCH})
string(TIMESTAMP PLYCONV_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP PLYCONV_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_caller_epoch}")
