// SPDX-License-Identifier: MIT
// The display-server services the driver library resolves at load time.
#include <cstdarg>
#include <cstdio>

#include "msc_host.h"

// Set by --debug; the driver then dumps every chunk it is given.
int ddxDebug = 0;  // declared extern "C" in msc_host.h

// The driver's diagnostics go to stderr exactly as it words them.
extern "C" void ErrorF(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}
