// SPDX-License-Identifier: MIT
// Which values a udev rule, written out for the system to run, matches as
// they are: the generated rule and the hints that quote a rule share it.
#pragma once

#include <string_view>

#include "outside_text.hpp"

namespace mscmouse {

// True when text may stand between a rule's quotes as itself: not empty,
// and only letters, digits, spaces, # + - . : = @ _ / and characters of
// well-formed UTF-8 past ASCII that are no controls. Quotes and backslashes
// would end or escape the value, glob characters (* ? [ ] |) would match
// more than the text, % and $ ask for substitutions, and a line break would
// start a rule of its own.
inline bool udevMatchesLiterally(std::string_view text) {
  if (text.empty() || terminalSafe(text) != text) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') ||
                       std::string_view(" #+-.:=@_/").find(c) != std::string_view::npos;
    if (!plain && byte < 0x80) return false;
  }
  return true;
}

}  // namespace mscmouse
