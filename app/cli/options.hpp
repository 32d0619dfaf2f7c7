// SPDX-License-Identifier: MIT
// The command line of mscmouse.
#pragma once

#include <optional>

#include "run_options.hpp"

namespace mscmouse {

// Fills options; returns nothing to run on, or the exit code to leave with
// (0 after --help or --version, 2 after a usage error, which it has explained).
std::optional<int> parseOptions(int argc, char **argv, RunOptions &options);

}  // namespace mscmouse
