// SPDX-License-Identifier: MIT
// What the modes that read a source through a Session share: refusing to
// record onto that source, then the run itself.
#pragma once

#include <string>

#include "run_clock.hpp"
#include "run_options.hpp"
#include "session.hpp"

namespace mscmouse {

// With --record naming source itself (under any name), says refusal and
// returns 2; else runs run on a new Session and returns its exit code.
int runSessionMode(const RunOptions &options, const RunClock &clock, const std::string &source,
                   const std::string &refusal, int (*run)(Session &session));

}  // namespace mscmouse
