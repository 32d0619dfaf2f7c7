// SPDX-License-Identifier: MIT
// --output text: one line per event for people.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output.hpp"
#include "stop_view.hpp"

namespace mscmouse {

// "  0.018342  dx   +8  dy   +5  buttons: left middle", the buttons named
// by buttonNames; a scroll (--scroll-button) as
// "  0.018342  scroll x   +0  y  +24  buttons: none", in 1/120 of a wheel click.
std::string formatTextEvent(const MouseEvent &event);

// Writes formatTextEvent lines to standard output.
std::unique_ptr<Output> makeTextOutput(const OutputSettings &settings, const StopView &stop);

}  // namespace mscmouse
