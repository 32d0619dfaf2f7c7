// SPDX-License-Identifier: MIT
// --demo: read a simulated mouse on a new pseudo-terminal for a few seconds.
#include "demo.hpp"
#include "mode.hpp"

namespace mscmouse {
namespace {

void addDemoOptions(CLI::App &app) {
  app.add_flag(
      "--demo",
      "Read a simulated mouse on a new pseudo-terminal for a few seconds, then print the stats "
      "(e.g. --demo)");
}

const ModeEntry kEntry([] {
  Mode mode;
  mode.option = "--demo";
  mode.usage = "mscmouse [OPTIONS] --demo";
  mode.examples = {"mscmouse --demo"};
  mode.exitStatus = "0 also at the end of the demo";
  // Not --stats: the demo always prints them.
  mode.takes = {SharedOption::Baud,    SharedOption::Output, SharedOption::ScrollButton,
                SharedOption::Display, SharedOption::Debug,  SharedOption::Count,
                SharedOption::Record};
  mode.addOptions = addDemoOptions;
  mode.run = runDemo;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
