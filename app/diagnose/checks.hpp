// SPDX-License-Identifier: MIT
// mscmouse --diagnose: examines a serial line and what arrives on it, and
// says why a mouse there does not work and what to type.
#pragma once

#include <string>

#include "diagnosis.hpp"

namespace mscmouse {

// Runs every check that applies, in order, stopping at the first that rules
// out the next ones, or when a stop signal arrives, telling on stderr what
// telling asks for.
enum class Telling {
  Nothing,           // a scan of many lines tells once for all
  Steps,             // when it listens, and at which rates
  StepsAndProgress,  // and a line, where stderr is a terminal, on how the listening goes
};
Diagnosis runChecks(const std::string &device, int baud, double seconds, Telling telling);

}  // namespace mscmouse
