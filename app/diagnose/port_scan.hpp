// SPDX-License-Identifier: MIT
// --diagnose without a DEVICE: every serial line of the machine examined as
// --diagnose examines one, the free ones listened to side by side, and
// which of them has a Mouse Systems mouse. Never sends a byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnosis.hpp"
#include "serial_lines.hpp"

namespace mscmouse {

struct LineScan {
  SerialLineName line;
  // None for the kernel's console, which is not listened to: what arrives
  // there is a person's typing.
  std::optional<Diagnosis> diagnosis;
};

// Checks and listens to every line at once, each at baud for seconds and,
// when what comes does not frame there, at the other rates; ends early
// when a stop signal arrives.
std::vector<LineScan> scanLines(const std::vector<SerialLineName> &lines, int baud, double seconds);

// The rate a Mouse Systems mouse was heard at on the line, if one was.
std::optional<int> mouseBaud(const LineScan &scan);

// The command that reads the mouse found on the line.
std::string useCommand(const LineScan &scan, int baud);

}  // namespace mscmouse
