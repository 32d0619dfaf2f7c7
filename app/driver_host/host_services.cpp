// SPDX-License-Identifier: MIT
// The display-server services the driver library resolves at load time.
#include "host_services.hpp"

#include <cstdarg>
#include <cstdio>

#include "msc_host.h"

// Set by --debug; the driver then dumps every chunk it is given.
int ddxDebug = 0;  // declared extern "C" in msc_host.h

namespace {

// The driver's lines since they were last taken. A failure's own message
// says more than the driver's bare line, so that line is kept for the
// message to fold in rather than said beside it.
std::string kept;

}  // namespace

// Under --debug the driver's lines go to stderr exactly as it words them.
extern "C" void ErrorF(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  if (ddxDebug) {
    std::vfprintf(stderr, format, args);
  } else {
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    // Bounded: a driver that says the same thing at every retry of a long
    // wait keeps only its newest words.
    if (kept.size() > 1024) kept.clear();
    kept += line;
  }
  va_end(args);
}

namespace mscmouse {

std::string takeDriverLines() {
  std::string text;
  text.swap(kept);
  return text;
}

}  // namespace mscmouse
