// SPDX-License-Identifier: MIT
// Writes a scan of the serial lines as one table for a person, or as one
// JSON object holding each line's own diagnosis.
#pragma once

#include <string>
#include <vector>

#include "port_scan.hpp"

namespace mscmouse {

std::string scanTextReport(const std::vector<LineScan> &scans);

std::string scanJsonReport(const std::vector<LineScan> &scans);

// 0 when a Mouse Systems mouse was heard on a line, 1 when none was.
int scanExitCode(const std::vector<LineScan> &scans);

}  // namespace mscmouse
