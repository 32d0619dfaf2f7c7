// What the text and JSON outputs share: one line per event on a stdio
// stream, flushed at once so that a pipe sees every event as it happens.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "output.hpp"

namespace mscmouse {

using LineFormat = std::string (*)(const MouseEvent &event);

// Writes format(event) and a newline to stream for every event.
std::unique_ptr<Output> makeLineOutput(LineFormat format, std::FILE *stream);

}  // namespace mscmouse
