// SPDX-License-Identifier: MIT
// --demo: a simulated mouse on a new pseudo-terminal, read through the real
// serial path (port, termios, poll, driver) at its other end.
#pragma once

#include "run_clock.hpp"
#include "run_options.hpp"

namespace mscmouse {

// Ends by itself once every packet of the script has come out, with the
// stats. The exit code as for a device.
int runDemo(const RunOptions &options, const RunClock &clock);

}  // namespace mscmouse
