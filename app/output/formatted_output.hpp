// SPDX-License-Identifier: MIT
// What the text and JSON outputs share: each event formatted as a line of
// text, written whole to a descriptor at once so that a pipe sees every
// event as it happens.
#pragma once

#include <memory>
#include <string>

#include "output.hpp"
#include "stop_view.hpp"

namespace mscmouse {

using EventFormat = std::string (*)(const MouseEvent &event);

// Writes format(event) and a newline to fd for every event; a write that
// waits for room gives way to a stop.
std::unique_ptr<Output> makeFormattedOutput(EventFormat format, int fd, const StopView &stop);

}  // namespace mscmouse
