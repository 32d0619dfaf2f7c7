// SPDX-License-Identifier: MIT
// One row of the table of modes: how the command line chooses a mode, which
// options it takes or refuses, and the function that runs it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "run_clock.hpp"
#include "run_options.hpp"

namespace mscmouse {

enum class DeviceUse { Refused, Required, Optional };

struct Mode {
  // Its line of the usage at the top of --help, and its lines of the
  // examples at the end.
  const char *usage;
  std::vector<std::string> examples;
  // Adds the option that chooses the mode and, after it, the options only
  // the mode takes. Returns the choosing option, or nullptr for the mode
  // that a DEVICE alone chooses.
  CLI::Option *(*addOptions)(CLI::App &app, RunOptions &options);
  // Options that need the choosing option: the mode's own.
  std::vector<std::string> ownOptions;
  // Whether the mode reads DEVICE, and what to say when it is missing.
  DeviceUse device;
  const char *missingDevice;
  // Options of other modes that make no sense with this one.
  std::vector<std::string> refuses;
  // The only outputs the mode reports through; empty for any.
  std::vector<std::string> outputs;
  // Usage checks that need the options' values; throws
  // CLI::ValidationError. May be null.
  void (*check)(const RunOptions &options);
  // The exit code of the run: 0 success, 1 failure at run time, 2 usage.
  int (*run)(const RunOptions &options, const RunClock &clock);
};

// Every mode, in the order their options appear in --help.
const std::vector<const Mode *> &modeTable();

}  // namespace mscmouse
