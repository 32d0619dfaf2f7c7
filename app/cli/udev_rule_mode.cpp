// SPDX-License-Identifier: MIT
// --udev-rule DEVICE: print the udev rule that starts the service for this
// very adapter.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "exit_code.hpp"
#include "failure.hpp"
#include "mode.hpp"
#include "outside_text.hpp"
#include "udev_rule.hpp"
#include "udev_view.hpp"

namespace mscmouse {
namespace {

void addUdevRuleOptions(CLI::App &app) {
  app.add_flag("--udev-rule",
               "Print a udev rule that starts the mscmouse service whenever this very adapter is "
               "plugged in (e.g. --udev-rule /dev/ttyUSB0)");
}

// Prints the rule, or says why there is none.
int printUdevRule(const RunOptions &options, const RunClock &) {
  return exitCodeOf([&] {
    struct stat identity {};
    if (::stat(options.device.c_str(), &identity) != 0 && errno == ENOENT)
      throw Failure(terminalSafe(options.device) +
                    " does not exist. Plug the adapter in and give its name as "
                    "ls -l /dev/serial/by-id/ shows it.");
    const std::string rule = udevRule(options.device, readUdevView(options.device));
    std::fputs(rule.c_str(), stdout);
    return kExitSuccess;
  });
}

const ModeEntry kEntry([] {
  Mode mode;
  mode.option = "--udev-rule";
  mode.usage = "mscmouse --udev-rule DEVICE";
  mode.exitStatus = "0 once the rule is printed, 1 when there is none";
  mode.device = DeviceUse::Required;
  mode.missingDevice =
      "give the adapter to write a rule for by its name in /dev/serial/by-id/ (ls -l "
      "/dev/serial/by-id/ lists them)";
  mode.addOptions = addUdevRuleOptions;
  mode.run = printUdevRule;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
