// SPDX-License-Identifier: MIT
// The failure that ends a run with exit 1, the stop that ends it with exit
// 0, and the one place that turns them into those exit codes.
#pragma once

#include <exception>
#include <functional>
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

// The exit code of body; a Failure it throws is told to the person and
// gives 1; RunStopped gives 0, naming the stop signal if one came.
int exitCodeOf(const std::function<int()> &body);

}  // namespace mscmouse
