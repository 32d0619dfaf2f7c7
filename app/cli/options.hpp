// SPDX-License-Identifier: MIT
// The command line of mscmouse: options and the mode they choose.
#pragma once

#include <optional>

#include "mode.hpp"
#include "run_options.hpp"

namespace mscmouse {

// Fills options and the mode to run; returns nothing to run on, or the exit
// code to leave with (0 after --help or --version, 2 after a usage error,
// which it has explained).
std::optional<int> parseOptions(int argc, char **argv, RunOptions &options, const Mode *&mode);

}  // namespace mscmouse
