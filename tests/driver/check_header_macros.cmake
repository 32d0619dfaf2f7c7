# SPDX-License-Identifier: MIT
# Fails unless the installed headers define no macro beyond their include
# guards and version macros: a driver macro in a host's namespace (an export
# helper, say) could collide with the host's own.
set(allowed MSC_HOST_H MSC_BYTE_RING_H MSC_PACKET_H MSC_POINTER_EVENT_H MSCDRIVER_H
    MSCDRIVER_VERSION_MAJOR MSCDRIVER_VERSION_MINOR MSCDRIVER_VERSION_PATCH
    MSCDRIVER_VERSION_STRING)

# The same system headers on both sides, so only the driver's own show.
file(WRITE ${WORK_DIR}/without.c "#include <stddef.h>\n#include <stdint.h>\n")
file(WRITE ${WORK_DIR}/with.c "#include <stddef.h>\n#include <stdint.h>\n#include \"mscdriver.h\"\n")
foreach(side without with)
  execute_process(COMMAND ${CC} -std=c99 -dM -E ${INCLUDES} ${WORK_DIR}/${side}.c
                  OUTPUT_VARIABLE ${side} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CC} -dM -E ${side}.c failed")
  endif()
  string(REGEX MATCHALL "#define [A-Za-z0-9_]+" ${side} "${${side}}")
endforeach()
list(REMOVE_ITEM with ${without})
string(REPLACE "#define " "" added "${with}")
list(REMOVE_ITEM added ${allowed})
if(added)
  message(FATAL_ERROR "the driver's headers leave these macros defined in a host: ${added}")
endif()
message(STATUS "the headers define only their guards and version macros")
