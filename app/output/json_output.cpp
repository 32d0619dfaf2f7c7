// SPDX-License-Identifier: MIT
#include "json_output.hpp"

#include <unistd.h>

#include <cstdio>

#include "line_output.hpp"

namespace mscmouse {

std::string formatJsonEvent(const MouseEvent &event) {
  char line[128];
  std::snprintf(line, sizeof line, "{\"t\":%.6f,\"dx\":%d,\"dy\":%d,\"buttons\":%u}", event.seconds,
                event.dx, event.dy, static_cast<unsigned>(event.buttons));
  return line;
}

std::unique_ptr<Output> makeJsonOutput(const OutputSettings &, const StopView &stop) {
  return makeLineOutput(formatJsonEvent, STDOUT_FILENO, stop);
}

}  // namespace mscmouse
