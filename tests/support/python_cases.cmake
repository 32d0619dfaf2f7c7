# SPDX-License-Identifier: MIT
# Registers each case of a Python test file (tests/support/case_runner.py) as
# a test of its own.

# msc_add_python_cases(AREA SCRIPT [TIMEOUT seconds] [PROPERTIES name value...]
#                      [ARGS arguments...])
# adds the test AREA.NAME for each function NAME marked @case in SCRIPT, run
# as `SCRIPT ARGS NAME`; exit 77 is a skip. The names live only in the file:
# CMake reruns when it changes, so a new case is a new test.
function(msc_add_python_cases area script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ARGS;PROPERTIES")
  # One naming rule for files of tests, and one dot in a test's name.
  if(NOT script MATCHES "_test\\.py$" OR area MATCHES "\\.")
    message(FATAL_ERROR "${script} as ${area}: a file of cases is named WHAT_test.py and "
                        "registered under an AREA without a dot")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  set(properties SKIP_RETURN_CODE 77 ${arg_PROPERTIES})
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  file(STRINGS ${script} lines REGEX "^(@case|def [A-Za-z0-9_]+\\()")
  set(marked FALSE)
  set(count 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "@case")
      set(marked TRUE)
    elseif(marked)
      string(REGEX REPLACE "^def ([A-Za-z0-9_]+)\\(.*" "\\1" name "${line}")
      set(test ${area}.${name})
      add_test(NAME ${test} COMMAND ${Python3_EXECUTABLE} ${script} ${arg_ARGS} ${name})
      set_tests_properties(${test} PROPERTIES ${properties})
      set(marked FALSE)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${script} marks no function @case")
  endif()
endfunction()
