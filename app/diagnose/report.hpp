// SPDX-License-Identifier: MIT
// The report of a diagnosis: one line per check on a terminal, or one JSON
// object whose keys are always there (null where a check did not apply).
#pragma once

#include <string>

#include "diagnosis.hpp"

namespace mscmouse {

std::string textReport(const Diagnosis &diagnosis);
std::string jsonReport(const Diagnosis &diagnosis);

}  // namespace mscmouse
