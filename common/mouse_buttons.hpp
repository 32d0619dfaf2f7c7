// SPDX-License-Identifier: MIT
// The mouse's three buttons, left to right, in one table: the driver's mask
// bit, the header bit the mouse sends and the name a person reads.
#pragma once

#include <cstdint>
#include <string>

#include "mscdriver.h"

namespace mscmouse {

struct MouseButton {
  std::uint32_t mask;      // MSC_BUTTON_*, as PointerEvent.buttons holds it
  std::uint8_t headerBit;  // MSC_HEADER_*_RELEASED, 1 while released
  const char *name;
};

// Every list of buttons the program shows or sends follows this order.
inline constexpr MouseButton kMouseButtons[] = {
    {MSC_BUTTON_LEFT, MSC_HEADER_LEFT_RELEASED, "left"},
    {MSC_BUTTON_MIDDLE, MSC_HEADER_MIDDLE_RELEASED, "middle"},
    {MSC_BUTTON_RIGHT, MSC_HEADER_RIGHT_RELEASED, "right"},
};

constexpr bool isPacketHeader(std::uint8_t byte) {
  return (byte & MSC_HEADER_MASK) == MSC_HEADER_MARK;
}

// The driver's mask of the buttons a header byte says are pressed.
constexpr std::uint32_t buttonsOfHeader(std::uint8_t header) {
  std::uint32_t mask = 0;
  for (const MouseButton &button : kMouseButtons)
    if (!(header & button.headerBit)) mask |= button.mask;
  return mask;
}

// The header byte a mouse sends while the buttons of the driver's mask are
// pressed.
constexpr std::uint8_t headerOfButtons(std::uint32_t buttons) {
  unsigned header = MSC_HEADER_MARK;
  for (const MouseButton &button : kMouseButtons)
    if (!(buttons & button.mask)) header |= button.headerBit;
  return static_cast<std::uint8_t>(header);
}

// "none", or the names of the buttons in the mask, space-separated.
inline std::string buttonNames(std::uint32_t buttons) {
  std::string names;
  for (const MouseButton &button : kMouseButtons) {
    if (!(buttons & button.mask)) continue;
    if (!names.empty()) names += ' ';
    names += button.name;
  }
  return names.empty() ? "none" : names;
}

}  // namespace mscmouse
