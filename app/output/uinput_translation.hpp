// SPDX-License-Identifier: MIT
// Turns one pointer event into the input events a virtual mouse reports.
#pragma once

#include <cstdint>
#include <vector>

#include "output.hpp"

namespace mscmouse {

// One input event as libevdev writes it: type, code and value.
struct InputEvent {
  unsigned int type;
  unsigned int code;
  int value;
  bool operator==(const InputEvent &other) const {
    return type == other.type && code == other.code && value == other.value;
  }
};

// The events for one packet: relative motion that is not zero, the wheels'
// high-resolution and whole-click scrolling that is not zero, a key event
// for each button whose state differs from heldBefore (a driver mask), and
// one SYN_REPORT at the end.
std::vector<InputEvent> translateToInput(const MouseEvent &event, std::uint32_t heldBefore);

// The key events that release every button in held (a driver mask),
// followed by one SYN_REPORT; empty when nothing is held.
std::vector<InputEvent> releaseInput(std::uint32_t held);

}  // namespace mscmouse
