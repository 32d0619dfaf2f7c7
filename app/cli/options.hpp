// SPDX-License-Identifier: MIT
// The command line of mscmouse: options and the mode they choose.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mode.hpp"
#include "run_options.hpp"

namespace mscmouse {

// Fills options and the mode to run; returns nothing to run on, or the exit
// code to leave with (kExitSuccess after --help or --version, kExitUsage
// after a usage error, which it has explained).
std::optional<int> parseOptions(int argc, char **argv, RunOptions &options, const Mode *&mode);

// The options every mode may be given, by name, in --help's order.
std::vector<std::string> sharedOptionNames();

}  // namespace mscmouse
