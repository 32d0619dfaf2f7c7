// SPDX-License-Identifier: MIT
// The one place that turns a run's end into its exit code: a Failure is
// told and gives 1, a stop gives 0.
#pragma once

#include <functional>

namespace mscmouse {

// The exit code of body; a Failure it throws is told to the person and
// gives 1; RunStopped gives 0, naming the stop signal if one came.
int exitCodeOf(const std::function<int()> &body);

}  // namespace mscmouse
