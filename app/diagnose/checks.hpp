// SPDX-License-Identifier: MIT
// mscmouse --diagnose: examines a serial line and what arrives on it, and
// says why a mouse there does not work and what to type.
#pragma once

#include <string>

#include "diagnosis.hpp"

namespace mscmouse {

// Runs every check that applies, in order, stopping at the first that rules
// out the next ones, or when a stop signal arrives. progressLine: a line on
// stderr, where it is a terminal, says how the listening goes.
Diagnosis runChecks(const std::string &device, int baud, double seconds, bool progressLine);

}  // namespace mscmouse
