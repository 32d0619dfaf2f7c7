# SPDX-License-Identifier: MIT
# Registers the @case functions of a Python end-to-end test file as tests.

# msc_add_python_cases(PREFIX SCRIPT TIMEOUT seconds [MARK @name] [SEPARATOR s]
#                      [PROPERTIES name value...] ARGS arguments...)
# adds the test PREFIX.NAME for each function NAME marked @case (or MARK) in
# SCRIPT, run as `SCRIPT ARGS NAME`; exit 77 is a skip. The names live only
# in the file: CMake reruns when it changes, so a new case is a new test.
function(msc_add_python_cases prefix script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT;MARK;SEPARATOR" "ARGS;PROPERTIES")
  if(NOT arg_MARK)
    set(arg_MARK "@case")
  endif()
  if(NOT DEFINED arg_SEPARATOR)
    set(arg_SEPARATOR ".")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(STRINGS ${script} lines REGEX "^(${arg_MARK}|def [A-Za-z0-9_]+\\()")
  set(marked FALSE)
  set(count 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL arg_MARK)
      set(marked TRUE)
    elseif(marked)
      string(REGEX REPLACE "^def ([A-Za-z0-9_]+)\\(.*" "\\1" name "${line}")
      set(test ${prefix}${arg_SEPARATOR}${name})
      add_test(NAME ${test} COMMAND ${Python3_EXECUTABLE} ${script} ${arg_ARGS} ${name})
      set_tests_properties(${test}
          PROPERTIES TIMEOUT ${arg_TIMEOUT} SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
      set(marked FALSE)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${script} marks no function ${arg_MARK}")
  endif()
endfunction()
