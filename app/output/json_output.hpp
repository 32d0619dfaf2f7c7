// SPDX-License-Identifier: MIT
// --output json: one JSON object per line for programs
// ({"t":0.018342,"dx":8,"dy":5,"buttons":0}).
#pragma once

#include <memory>
#include <string>

#include "output.hpp"
#include "stop_view.hpp"

namespace mscmouse {

// The members in this order, t with six decimals; a scroll (--scroll-button)
// has "scroll_x" and "scroll_y" (1/120 of a wheel click) in place of dx and dy.
std::string formatJsonEvent(const MouseEvent &event);

// Writes formatJsonEvent lines to standard output.
std::unique_ptr<Output> makeJsonOutput(const OutputSettings &settings, const StopView &stop);

}  // namespace mscmouse
