// SPDX-License-Identifier: MIT
// mscmouse: a Mouse Systems serial mouse on Linux, through the mscmouse
// driver. main parses the options and runs the mode they choose; each mode
// has one clean-up path for every way out.
#include <exception>

#include "exit_codes.hpp"
#include "mode.hpp"
#include "msc_host.h"
#include "options.hpp"
#include "run_clock.hpp"
#include "say.hpp"
#include "standard_fds.hpp"

using namespace mscmouse;

int main(int argc, char **argv) {
  // Before anything opens a descriptor: the signal pipe must not become
  // standard error.
  openNullOnClosedStandardFds();
  const RunClock clock;
  RunOptions options;
  const Mode *mode = nullptr;
  if (const auto exitCode = parseOptions(argc, argv, options, mode)) return *exitCode;
  ddxDebug = options.debug ? 1 : 0;
  try {
    return mode->run(options, clock);
  } catch (const std::exception &e) {
    // What no mode turns into an exit code itself: a signal pipe that
    // cannot be made, memory running out.
    say("%s", e.what());
    return kExitFailure;
  }
}
