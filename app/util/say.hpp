// SPDX-License-Identifier: MIT
// What the program tells a person on stderr.
#pragma once

namespace mscmouse {

// Prints "mscmouse: " and the formatted text and a newline to stderr.
void say(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace mscmouse
