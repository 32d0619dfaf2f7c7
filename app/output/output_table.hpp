// SPDX-License-Identifier: MIT
// Every output mscmouse offers, one row each: the --output choices, their
// help, what each is (a display's, a report's format) and the factory all
// come from here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output.hpp"
#include "stop_view.hpp"

namespace mscmouse {

// The format of a report (--diagnose's) that an output name also stands for.
enum class ReportFormat { None, Text, Json };

struct OutputChoice {
  const char *name;     // the --output value
  const char *help;     // what --help says of it, in a few words
  bool needsDisplay;    // whether --display means anything to it
  ReportFormat report;  // None: it takes events, never a report
  // Throws OutputError when the output cannot be made.
  std::unique_ptr<Output> (*make)(const OutputSettings &settings, const StopView &stop);
};

// The default first.
const std::vector<OutputChoice> &outputChoices();

// The row for settings.name; throws OutputError for a name not in the table.
const OutputChoice &outputChoice(const std::string &name);

// Makes the output settings name; throws OutputError when it cannot be made.
std::unique_ptr<Output> makeOutput(const OutputSettings &settings, const StopView &stop);

}  // namespace mscmouse
