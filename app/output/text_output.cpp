// SPDX-License-Identifier: MIT
#include "text_output.hpp"

#include <unistd.h>

#include <cstdio>

#include "line_output.hpp"
#include "msc_pointer_event.h"

namespace mscmouse {

std::string buttonNames(std::uint32_t buttons) {
  std::string names;
  auto add = [&](std::uint32_t bit, const char *name) {
    if (!(buttons & bit)) return;
    if (!names.empty()) names += ' ';
    names += name;
  };
  add(MSC_BUTTON_LEFT, "left");
  add(MSC_BUTTON_RIGHT, "right");
  add(MSC_BUTTON_MIDDLE, "middle");
  return names.empty() ? "none" : names;
}

std::string formatTextEvent(const MouseEvent &event) {
  char line[128];
  std::snprintf(line, sizeof line, "%10.6f  dx %+4d  dy %+4d  buttons: %s", event.seconds, event.dx,
                event.dy, buttonNames(event.buttons).c_str());
  return line;
}

std::unique_ptr<Output> makeTextOutput(const OutputSettings &) {
  return makeLineOutput(formatTextEvent, STDOUT_FILENO);
}

}  // namespace mscmouse
