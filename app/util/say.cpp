// SPDX-License-Identifier: MIT
// Writes one message for a person to stderr, prefixed with the program's name.
#include "say.hpp"

#include <cstdarg>
#include <cstdio>

namespace mscmouse {

void say(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("mscmouse: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

}  // namespace mscmouse
