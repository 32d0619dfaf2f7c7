// What the program tells a person, and the failure that ends it with exit 1.
#pragma once

#include <stdexcept>

namespace mscmouse {

// A run-time failure; what() names the device or file, the reason and what
// to do next.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Prints "mscmouse: " and the formatted text and a newline to stderr.
void say(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace mscmouse
