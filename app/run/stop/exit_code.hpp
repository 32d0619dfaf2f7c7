// SPDX-License-Identifier: MIT
// How a run's end becomes its exit code (the codes: exit_codes.hpp): a
// Failure is told and gives kExitFailure, a stop gives kExitSuccess.
#pragma once

#include <functional>

#include "exit_codes.hpp"

namespace mscmouse {

// The exit code of body; a Failure it throws is told to the person and
// gives kExitFailure; RunStopped gives kExitSuccess, naming the stop signal
// if one came.
int exitCodeOf(const std::function<int()> &body);

}  // namespace mscmouse
