// SPDX-License-Identifier: MIT
// The failure that ends a run with exit 1 and the stop that ends it with
// exit 0 (exit_code.hpp in the run layer turns them into those codes).
#pragma once

#include <exception>
#include <stdexcept>

namespace mscmouse {

// A run-time failure; what() names the device or file, the reason and what
// to do next.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends the run early but well: a stop signal cut a wait short, or the reader
// of the output has left. The clean-up runs and the exit code is 0.
class RunStopped : public std::exception {
 public:
  const char *what() const noexcept override { return "the run was stopped"; }
};

}  // namespace mscmouse
