// SPDX-License-Identifier: MIT
// Which of the mouse's buttons changed between two packets, for the outputs
// that press and release buttons one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mouse_buttons.hpp"

namespace mscmouse {

// The place of a button in kMouseButtons, so an output can index its own
// button codes by it.
enum class Button { Left, Middle, Right };

static_assert(kMouseButtons[static_cast<int>(Button::Left)].mask == MSC_BUTTON_LEFT &&
                  kMouseButtons[static_cast<int>(Button::Middle)].mask == MSC_BUTTON_MIDDLE &&
                  kMouseButtons[static_cast<int>(Button::Right)].mask == MSC_BUTTON_RIGHT,
              "Button names the rows of kMouseButtons");

// Calls change(button, pressed) for each button whose state differs between
// the driver masks before and after, in kMouseButtons' order.
template <typename Change>
void forEachButtonChange(std::uint32_t before, std::uint32_t after, Change change) {
  for (std::size_t i = 0; i < std::size(kMouseButtons); ++i) {
    const std::uint32_t mask = kMouseButtons[i].mask;
    if ((before ^ after) & mask) change(static_cast<Button>(i), (after & mask) != 0);
  }
}

}  // namespace mscmouse
