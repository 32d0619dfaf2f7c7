// SPDX-License-Identifier: MIT
// Exit codes from how a run ended.
#include "exit_code.hpp"

#include "failure.hpp"
#include "say.hpp"
#include "stop_request.hpp"

namespace mscmouse {

int exitCodeOf(const std::function<int()> &body) {
  try {
    return body();
  } catch (const RunStopped &) {
    // A reader that left ends the run as quietly as a Unix filter.
    if (stopRequested()) say("%s received; stopping", stopSignalName());
    return kExitSuccess;
  } catch (const Failure &e) {
    say("%s", e.what());
  }
  return kExitFailure;
}

}  // namespace mscmouse
