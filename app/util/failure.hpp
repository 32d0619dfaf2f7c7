// The failure that ends a run with exit 1, and the one place that turns it
// into that exit code.
#pragma once

#include <functional>
#include <stdexcept>

namespace mscmouse {

// A run-time failure; what() names the device or file, the reason and what
// to do next.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exit code of body; a Failure it throws is told to the person and
// gives 1.
int exitCodeOf(const std::function<int()> &body);

}  // namespace mscmouse
