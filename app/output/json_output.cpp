// SPDX-License-Identifier: MIT
// --output json: formats an event as one JSON line.
#include "json_output.hpp"

#include <unistd.h>

#include <cstdio>

#include "formatted_output.hpp"

namespace mscmouse {

// Formats one event as a JSON object and hands that formatter to the shared formatted output,
// which adds the newline and writes to standard output.
std::string formatJsonEvent(const MouseEvent &event) {
  char text[128];
  // Scrolling takes precedence over motion: scroll.y 24 with no buttons held gives
  // "scroll_x":0,"scroll_y":24,"buttons":0, and dx and dy are not looked at.
  if (event.scroll.any()) {
    std::snprintf(text, sizeof text, "{\"t\":%.6f,\"scroll_x\":%d,\"scroll_y\":%d,\"buttons\":%u}",
                  event.seconds, event.scroll.x, event.scroll.y,
                  static_cast<unsigned>(event.buttons));
    return text;
  }
  std::snprintf(text, sizeof text, "{\"t\":%.6f,\"dx\":%d,\"dy\":%d,\"buttons\":%u}", event.seconds,
                event.dx, event.dy, static_cast<unsigned>(event.buttons));
  return text;
}

std::unique_ptr<Output> makeJsonOutput(const OutputSettings &, const StopView &stop) {
  return makeFormattedOutput(formatJsonEvent, STDOUT_FILENO, stop);
}

}  // namespace mscmouse
