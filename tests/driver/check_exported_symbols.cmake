# SPDX-License-Identifier: MIT
# Fails unless the library defines exactly one dynamic symbol, mscConfig in
# its version node MSCDRIVER_0 (the node itself shows as an absolute symbol),
# and leaves ErrorF and ddxDebug to be resolved from the host.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE defined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm -D --defined-only ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${defined}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "MSCDRIVER_0;mscConfig@@MSCDRIVER_0")
  message(FATAL_ERROR "libmscdriver.so must define only mscConfig, as mscConfig@@MSCDRIVER_0; it defines: ${names}")
endif()
if(NOT defined MATCHES " A MSCDRIVER_0\n")
  message(FATAL_ERROR "MSCDRIVER_0 must be the version node (an absolute symbol); nm -D gave:\n${defined}")
endif()

execute_process(COMMAND nm -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
foreach(host_symbol ErrorF ddxDebug)
  if(NOT undefined MATCHES "U ${host_symbol}\n")
    message(FATAL_ERROR "${host_symbol} must be left undefined, for the host; nm -D --undefined-only gave:\n${undefined}")
  endif()
endforeach()
message(STATUS "exports: ${names}")
