// SPDX-License-Identifier: MIT
// The exit codes of mscmouse, named once. Who chooses among them:
// - exitCodeOf (app/run/stop/exit_code.hpp), for how a run ended; every
//   mode returns through it, --diagnose with its verdict;
// - sayUsageError (command_line_checks.hpp), for a command line refused,
//   and parseOptions after --help or --version;
// - the stop signals' handler, which leaves with kExitSuccess when a
//   second signal or a hung clean-up cuts the clean-up short;
// - main, for what escapes a mode (a signal pipe that cannot be made,
//   memory running out).
#pragma once

namespace mscmouse {

// Stopped by a signal, at --count, at the end of the input, or the reader
// of the output gone; --diagnose: the verdict ok.
constexpr int kExitSuccess = 0;
// A failure at run time, told to the person; --diagnose: any other verdict.
constexpr int kExitFailure = 1;
// A usage error, told with what to type instead.
constexpr int kExitUsage = 2;

}  // namespace mscmouse
