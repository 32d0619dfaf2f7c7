// SPDX-License-Identifier: MIT
#include "text_output.hpp"

#include <unistd.h>

#include <cstdio>

#include "line_output.hpp"
#include "mouse_buttons.hpp"

namespace mscmouse {

std::string formatTextEvent(const MouseEvent &event) {
  char line[128];
  std::snprintf(line, sizeof line, "%10.6f  dx %+4d  dy %+4d  buttons: %s", event.seconds, event.dx,
                event.dy, buttonNames(event.buttons).c_str());
  return line;
}

std::unique_ptr<Output> makeTextOutput(const OutputSettings &, const StopView &stop) {
  return makeLineOutput(formatTextEvent, STDOUT_FILENO, stop);
}

}  // namespace mscmouse
