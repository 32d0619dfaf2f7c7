// SPDX-License-Identifier: MIT
// Which of the mouse's buttons changed between two packets. The driver's
// mask has right at 2 and middle at 4; this is the one place that knows.
#pragma once

#include <cstdint>

#include "msc_pointer_event.h"

namespace mscmouse {

enum class Button { Left, Middle, Right };

// Calls change(button, pressed) for each button whose state differs between
// the driver masks before and after, left first, then middle, then right.
template <typename Change>
void forEachButtonChange(std::uint32_t before, std::uint32_t after, Change change) {
  constexpr struct {
    std::uint32_t mask;
    Button button;
  } kButtons[] = {
      {MSC_BUTTON_LEFT, Button::Left},
      {MSC_BUTTON_MIDDLE, Button::Middle},
      {MSC_BUTTON_RIGHT, Button::Right},
  };
  for (const auto &entry : kButtons) {
    if ((before ^ after) & entry.mask) change(entry.button, (after & entry.mask) != 0);
  }
}

}  // namespace mscmouse
