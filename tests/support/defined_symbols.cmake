# SPDX-License-Identifier: MIT
# Included by the cmake -P scripts that check what a shared object exports.

# msc_defined_symbols(FILE OUT): sets OUT to the sorted names of the dynamic
# symbols FILE defines (nm -D --defined-only).
function(msc_defined_symbols file out)
  execute_process(COMMAND nm -D --defined-only ${file}
                  OUTPUT_VARIABLE defined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm -D --defined-only ${file} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${defined}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
