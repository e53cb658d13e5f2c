# The Debian changelog made from CHANGELOG.md, run at build time:
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DVERSION=1.1.0
#         -DCONTACT="Name <address>" -DDATE_EPOCH=SECONDS -P debian-changelog.cmake
#
# Each "## VERSION" heading starts an entry, each "- " bullet a "  * " item
# whose lines go on indented by four. The newest release must be VERSION and
# carries the build's date (DATE_EPOCH); an older one its heading's
# "(YYYY-MM-DD)", at noon UTC.

# rfc2822 EPOCH VAR: the date as a Debian changelog writes it.
function(rfc2822 epoch var)
  set(_saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${_saved}")
  set(${var} "${_date}" PARENT_SCOPE)
endfunction()

# epoch_of YYYY MM DD VAR: seconds since 1970 at noon UTC of that day
# (days from the civil date, Gregorian).
function(epoch_of y m d var)
  # Years from March, so that a leap day ends its year; dates from 1970 on.
  set(_y ${y})
  if(m LESS_EQUAL 2)
    math(EXPR _y "${y} - 1")
  endif()
  math(EXPR _era "${_y} / 400")
  math(EXPR _yoe "${_y} - ${_era} * 400")
  math(EXPR _mp "(${m} + 9) % 12")
  math(EXPR _doy "(153 * ${_mp} + 2) / 5 + ${d} - 1")
  math(EXPR _doe "${_yoe} * 365 + ${_yoe} / 4 - ${_yoe} / 100 + ${_doy}")
  math(EXPR _days "${_era} * 146097 + ${_doe} - 719468")
  math(EXPR _epoch "${_days} * 86400 + 43200")
  set(${var} ${_epoch} PARENT_SCOPE)
endfunction()

file(STRINGS "${CHANGELOG}" _lines ENCODING UTF-8)
set(_out "")
set(_entry "")      # the version of the entry being written, if any
set(_trailer "")
set(_first TRUE)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^## ([0-9][^ ]*)( \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\))?$")
    set(_version ${CMAKE_MATCH_1})
    if(_first)
      if(NOT _version STREQUAL VERSION)
        message(FATAL_ERROR "${CHANGELOG}: the newest release is ${_version}, the project's version ${VERSION}")
      endif()
      rfc2822(${DATE_EPOCH} _date)
      set(_first FALSE)
    elseif(CMAKE_MATCH_2)
      epoch_of(${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} _epoch)
      rfc2822(${_epoch} _date)
    else()
      message(FATAL_ERROR "${CHANGELOG}: release ${_version} has no date: ## ${_version} (YYYY-MM-DD)")
    endif()
    string(APPEND _out "${_trailer}plyconv (${_version}) unstable; urgency=medium\n\n")
    set(_trailer "\n -- ${CONTACT}  ${_date}\n\n")
    set(_entry ${_version})
  elseif(_line MATCHES "^## ")
    message(FATAL_ERROR "${CHANGELOG}: not a release heading: ${_line}")
  elseif(NOT _entry STREQUAL "" AND _line MATCHES "^- (.*)$")
    string(APPEND _out "  * ${CMAKE_MATCH_1}\n")
  elseif(NOT _entry STREQUAL "" AND _line MATCHES "^  (.*)$")
    string(APPEND _out "    ${CMAKE_MATCH_1}\n")
  elseif(NOT _entry STREQUAL "" AND NOT _line STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG}: in release ${_entry}, a line that is neither a bullet nor its continuation: ${_line}")
  endif()
  string(LENGTH "${_line}" _length)
  if(NOT _entry STREQUAL "" AND _length GREATER 78)
    message(FATAL_ERROR "${CHANGELOG}: a line longer than 78 characters: ${_line}")
  endif()
endforeach()
if(_first)
  message(FATAL_ERROR "${CHANGELOG}: no release")
endif()
# The trailer's blank line after the last entry is left out.
string(REGEX REPLACE "\n\n$" "\n" _trailer "${_trailer}")
string(APPEND _out "${_trailer}")
file(WRITE "${OUTPUT}.new" "${_out}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
