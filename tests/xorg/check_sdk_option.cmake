# SPDX-License-Identifier: MIT
# Configures the project where pkg-config finds no X server SDK, once per
# value of MSC_XORG: ON must stop with the message that says what to install,
# AUTO must go on without the module and say so, OFF must go on silently.
# -DSOURCE=the project, -DWORK=a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
find_program(REAL_PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
# Everything but the server's SDK, as on a machine without xserver-xorg-dev.
file(WRITE ${WORK}/pkg-config
    "#!/bin/sh\nfor a in \"$@\"; do case $a in xorg-server*) exit 1;; esac; done\n"
    "exec '${REAL_PKG_CONFIG}' \"$@\"\n")
file(CHMOD ${WORK}/pkg-config PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(ON_STATUS "failed")
set(ON_SAYS "MSC_XORG=ON, but pkg-config finds no X server SDK.*install.*xserver-xorg-dev")
set(AUTO_STATUS "configured")
set(AUTO_SAYS "X server SDK not found: the input module mscmouse_drv.so is not built")
set(OFF_STATUS "configured")
set(OFF_SAYS "")
set(failures "")
foreach(value ON AUTO OFF)
  execute_process(
      COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${value} -DMSC_XORG=${value}
              -DPKG_CONFIG_EXECUTABLE=${WORK}/pkg-config -DMSC_BUILD_TESTS=OFF
              -DMSC_BUILD_BENCHMARKS=OFF -DMSC_BUILD_FUZZERS=OFF
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if(result EQUAL 0)
    set(status "configured")
  else()
    set(status "failed")
  endif()
  if(NOT status STREQUAL ${value}_STATUS)
    string(APPEND failures "MSC_XORG=${value} without the SDK: ${status}, expected "
                           "${${value}_STATUS}:\n${said}\n")
  elseif(${value}_SAYS AND NOT said MATCHES "${${value}_SAYS}")
    string(APPEND failures "MSC_XORG=${value} without the SDK does not say "
                           "\"${${value}_SAYS}\":\n${said}\n")
  elseif(value STREQUAL "OFF" AND said MATCHES "xorg-server|mscmouse_drv")
    string(APPEND failures "MSC_XORG=OFF still looks for the SDK:\n${said}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "MSC_XORG ON, AUTO and OFF behave as documented without the SDK")
