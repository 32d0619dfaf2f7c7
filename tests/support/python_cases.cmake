# SPDX-License-Identifier: MIT
# Registers the @case functions of a Python end-to-end test file as tests.

# msc_add_python_cases(PREFIX SCRIPT TIMEOUT seconds ARGS arguments...)
# adds the test PREFIX.NAME for each function NAME marked @case in SCRIPT,
# run as `SCRIPT ARGS NAME`; exit 77 is a skip. The names live only in the
# file: CMake reruns when it changes, so a new case is a new test.
function(msc_add_python_cases prefix script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ARGS")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(STRINGS ${script} lines REGEX "^(@case|def [A-Za-z0-9_]+\\()")
  set(marked FALSE)
  set(count 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "@case")
      set(marked TRUE)
    elseif(marked)
      string(REGEX REPLACE "^def ([A-Za-z0-9_]+)\\(.*" "\\1" name "${line}")
      add_test(NAME ${prefix}.${name}
          COMMAND ${Python3_EXECUTABLE} ${script} ${arg_ARGS} ${name})
      set_tests_properties(${prefix}.${name}
          PROPERTIES TIMEOUT ${arg_TIMEOUT} SKIP_RETURN_CODE 77)
      set(marked FALSE)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${script} marks no function @case")
  endif()
endfunction()
