# SPDX-License-Identifier: MIT
# Fails unless the library defines exactly one dynamic symbol, mscConfig, and
# leaves ErrorF and ddxDebug to be resolved from the host.
include(${CMAKE_CURRENT_LIST_DIR}/../support/defined_symbols.cmake)
msc_defined_symbols(${LIBRARY} names)
if(NOT names STREQUAL "mscConfig")
  message(FATAL_ERROR "libmscdriver.so must define only mscConfig; it defines: ${names}")
endif()

execute_process(COMMAND nm -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
foreach(host_symbol ErrorF ddxDebug)
  if(NOT undefined MATCHES "U ${host_symbol}\n")
    message(FATAL_ERROR "${host_symbol} must be left undefined, for the host; nm -D --undefined-only gave:\n${undefined}")
  endif()
endforeach()
message(STATUS "exports: ${names}")
