// SPDX-License-Identifier: MIT
// --output text: one line per event for people.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output.hpp"

namespace mscmouse {

// "  0.018342  dx   +8  dy   +5  buttons: left middle"
std::string formatTextEvent(const MouseEvent &event);
// "none", or the buttons held by name: "left right middle" order.
std::string buttonNames(std::uint32_t buttons);

// Writes formatTextEvent lines to standard output.
std::unique_ptr<Output> makeTextOutput(const OutputSettings &settings);

}  // namespace mscmouse
