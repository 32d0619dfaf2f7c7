# SPDX-License-Identifier: MIT
# Fails unless the module defines exactly mscmouseModuleData (what the server's
# loader looks up) and ddxDebug (what libmscdriver reads), and takes the
# driver from libmscdriver.so.0 rather than a copy of its own.
include(${CMAKE_CURRENT_LIST_DIR}/../support/defined_symbols.cmake)
msc_defined_symbols(${MODULE} names)
if(NOT names STREQUAL "ddxDebug;mscmouseModuleData")
  message(FATAL_ERROR "mscmouse_drv.so must define only ddxDebug and mscmouseModuleData; it defines: ${names}")
endif()

execute_process(COMMAND nm -D --undefined-only ${MODULE} OUTPUT_VARIABLE undefined)
if(NOT undefined MATCHES "U mscConfig\n")
  message(FATAL_ERROR "mscConfig must come from libmscdriver.so.0; nm -D --undefined-only gave:\n${undefined}")
endif()
execute_process(COMMAND objdump -p ${MODULE} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "NEEDED +libmscdriver\\.so\\.0\n")
  message(FATAL_ERROR "mscmouse_drv.so does not need libmscdriver.so.0:\n${dynamic}")
endif()
message(STATUS "exports: ${names}")
