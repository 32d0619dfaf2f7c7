// SPDX-License-Identifier: MIT
// --output text: formats an event as one line for people.
#include "text_output.hpp"

#include <unistd.h>

#include <cstdio>

#include "formatted_output.hpp"
#include "mouse_buttons.hpp"

namespace mscmouse {

// Formats one event as an aligned line and hands that formatter to the shared formatted output,
// which ends the line and writes it.
std::string formatTextEvent(const MouseEvent &event) {
  char text[128];
  if (event.scroll.any()) {
    std::snprintf(text, sizeof text, "%10.6f  scroll x %+4d  y %+4d  buttons: %s", event.seconds,
                  event.scroll.x, event.scroll.y, buttonNames(event.buttons).c_str());
    return text;
  }
  // Widths are minimums: 8 prints as "  +8", while -1000 takes five columns and shifts the rest.
  // The string from buttonNames lives until the call ends.
  std::snprintf(text, sizeof text, "%10.6f  dx %+4d  dy %+4d  buttons: %s", event.seconds, event.dx,
                event.dy, buttonNames(event.buttons).c_str());
  return text;
}

std::unique_ptr<Output> makeTextOutput(const OutputSettings &, const StopView &stop) {
  return makeFormattedOutput(formatTextEvent, STDOUT_FILENO, stop);
}

}  // namespace mscmouse
