# The Windows program sees the working directory it was started in (as Z:\...),
# ordinary variables as they are, and WINEPATH entries at the front of PATH.
set(dir "${WORK}/cwd probe")
file(MAKE_DIRECTORY "${dir}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PLYCONV_PROBE=hello "WINEPATH=Z:\\opt\\one;Z:\\opt\\two"
          "${RUN}" "${EXE}"
  WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "probe exited ${rc}")
endif()
string(REPLACE "/" "\\" want_cwd "Z:${dir}")
string(REGEX MATCH "cwd=([^\n]*)" _ "${out}")
set(cwd "${CMAKE_MATCH_1}")
string(REGEX MATCH "PATH=([^\n]*)" _ "${out}")
set(path "${CMAKE_MATCH_1}")
string(REGEX MATCH "PLYCONV_PROBE=([^\n]*)" _ "${out}")
set(var "${CMAKE_MATCH_1}")
message(STATUS "probe says:\n${out}")
if(NOT cwd STREQUAL want_cwd)
  message(FATAL_ERROR "cwd '${cwd}', expected '${want_cwd}'")
endif()
if(NOT var STREQUAL "hello")
  message(FATAL_ERROR "PLYCONV_PROBE '${var}', expected 'hello'")
endif()
if(NOT path MATCHES "^Z:\\\\opt\\\\one;Z:\\\\opt\\\\two;")
  message(FATAL_ERROR "PATH '${path}' does not start with the WINEPATH entries")
endif()
