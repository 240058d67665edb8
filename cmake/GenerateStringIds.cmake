# cmake -DINPUT=<English.rc> -DOUTPUT=<StringIds.h> -P GenerateStringIds.cmake
#
# Writes the numbers of the language strings as C++ constants: the n-th line
# of the language file that defines a string (an identifier, then its text in
# double quotes) is number 99 + n, under that identifier. Lines named
# IDS_UNUSED_nnn only keep the numbering and get no constant; IDS_LAST is the
# number of the last line. The header is rewritten only when its text
# changes, so an edit of a text alone recompiles nothing.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" text)
string(REGEX MATCHALL "(^|\n)[ \t]*IDS_[A-Za-z0-9_]+[ \t]+\"" definitions "${text}")

set(body "")
set(number 99)
set(seen "")
foreach(definition IN LISTS definitions)
  math(EXPR number "${number} + 1")
  string(REGEX REPLACE "^[\n \t]*(IDS_[A-Za-z0-9_]+).*" "\\1" name "${definition}")
  if(name MATCHES "^IDS_UNUSED_")
    continue()
  endif()
  if(name IN_LIST seen)
    message(FATAL_ERROR "${INPUT}: ${name} defines more than one string (numbers must have one name each)")
  endif()
  list(APPEND seen ${name})
  string(APPEND body "inline constexpr uint32_t ${name} = ${number};\n")
endforeach()
if(number EQUAL 99)
  message(FATAL_ERROR "${INPUT}: no string is defined")
endif()

set(header "#pragma once
// Numbers of the language strings (see app/Language.h), generated at build
// time from data/Language/English.rc by cmake/GenerateStringIds.cmake: a
// number is the position of a defining line in the language files, counted
// from 100. Edit the language files, never this file.
#include <cstdint>

${body}inline constexpr uint32_t IDS_LAST = ${number};
")
set(current "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" current)
endif()
if(NOT current STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
