// How an event reads on standard output: a line for people, or a JSON line
// for programs ({"t":0.018342,"dx":8,"dy":5,"buttons":0}).
#pragma once

#include <string>

#include "output.hpp"

namespace mscmouse {

// "  0.018342  dx   +8  dy   +5  buttons: left middle"
std::string formatTextEvent(const MouseEvent &event);
// The members in this order, t with six decimals.
std::string formatJsonEvent(const MouseEvent &event);
// "none", or the buttons held by name: "left right middle" order.
std::string buttonNames(std::uint32_t buttons);

}  // namespace mscmouse
