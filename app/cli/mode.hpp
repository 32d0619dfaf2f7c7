// SPDX-License-Identifier: MIT
// One row of the table of modes: how the command line chooses a mode, which
// of the shared options it takes, what it says of its exit status, and the
// function that runs it. Each mode's file fills its row by name and enters
// it in the table (ModeEntry); nothing else lists the modes.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "run_clock.hpp"
#include "run_options.hpp"

namespace mscmouse {

// The options every mode may be given. A row lists those its mode takes;
// the command line refuses each of the others with that mode's name.
enum class SharedOption {
  Baud,
  Output,
  ScrollButton,
  Display,
  Debug,
  Count,
  Stats,
  Reconnect,
  Record
};

// Whether the mode reads the DEVICE argument.
enum class DeviceUse { Refused, Required, Optional };

// Which rows of the output table --output may name: outputs of events, or
// the formats of a report.
enum class OutputUse { Events, Report };

struct Mode {
  // The option that chooses the mode ("--replay"); nullptr for the mode
  // that a DEVICE alone chooses.
  const char *option = nullptr;
  // Its line of the usage at the top of --help, and its lines of the
  // examples at the end.
  const char *usage = "";
  std::vector<std::string> examples;
  // Its line of --help's exit status, after the codes every mode shares;
  // nullptr when those say it all.
  const char *exitStatus = nullptr;
  DeviceUse device = DeviceUse::Refused;
  // What to say when a required DEVICE is missing.
  const char *missingDevice = "";
  // The shared options it takes; any other is a usage error.
  std::vector<SharedOption> takes;
  OutputUse outputs = OutputUse::Events;
  // Adds the option named option and then the mode's own options, bound to
  // settings kept in the mode's file; the command line makes each of those
  // need option. May be null.
  void (*addOptions)(CLI::App &app) = nullptr;
  // Usage checks that need the options' values; throws
  // CLI::ValidationError. May be null.
  void (*check)(const RunOptions &options) = nullptr;
  // The exit code of the run (exit_codes.hpp).
  int (*run)(const RunOptions &options, const RunClock &clock) = nullptr;
};

// Enters a row in the table: each mode's file defines one at namespace
// scope, which keeps a copy of the row.
class ModeEntry {
 public:
  explicit ModeEntry(Mode mode);
};

// Every mode, in --help's order: the mode of a DEVICE alone first, then the
// others by their option.
const std::vector<const Mode *> &modeTable();

}  // namespace mscmouse
