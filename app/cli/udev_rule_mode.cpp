// SPDX-License-Identifier: MIT
// --udev-rule [--for PATH] DEVICE: print the udev rule for this very line
// and the path that reads its mouse: the service, or the X server's module.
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

// The path the rule is for, by its name in kRulePaths: filled by the
// command line.
std::string rulePathName = kRulePaths[0].name;

RulePath chosenPath() {
  for (const RulePathRow &row : kRulePaths)
    if (rulePathName == row.name) return row.path;
  return kRulePaths[0].path;
}

void addUdevRuleOptions(CLI::App &app) {
  app.add_flag("--udev-rule",
               "Print a udev rule for this very line: access, line settings and, for the "
               "service, its start whenever the adapter is plugged in (e.g. --udev-rule "
               "/dev/ttyUSB0)");
  std::string help = "With --udev-rule: who reads the mouse:";
  std::vector<std::string> names;
  for (const RulePathRow &row : kRulePaths) {
    names.push_back(row.name);
    help += std::string(names.size() == 1 ? " " : "; ") + row.name + " (" + row.help + ")";
  }
  app.add_option("--for", rulePathName, help + " (e.g. --for x11-module)")
      ->check(CLI::IsMember(names).description(""))
      ->type_name(CLI::detail::join(names, "|"))
      ->capture_default_str();
}

// The service reads at the rate its unit gives, the mouse's usual one.
void checkUdevRule(const RunOptions &options) {
  if (chosenPath() == RulePath::Service && options.baud != 1200)
    throw CLI::ValidationError(
        "--baud", "the service reads its mouse at 1200 baud; for a mouse at " +
                      std::to_string(options.baud) +
                      " use the X server's module (--for x11-module, with Option \"BaudRate\" "
                      "in its InputDevice section) or run mscmouse --baud " +
                      std::to_string(options.baud) + " yourself");
}

// Prints the rule, or says why there is none.
int printUdevRule(const RunOptions &options, const RunClock &) {
  return exitCodeOf([&] {
    struct stat identity {};
    if (::stat(options.device.c_str(), &identity) != 0 && errno == ENOENT)
      throw Failure(terminalSafe(options.device) +
                    " does not exist. Plug the adapter in and give its name as "
                    "ls -l /dev/serial/by-id/ shows it.");
    const std::string rule =
        udevRule(options.device, readUdevView(options.device), chosenPath(), options.baud);
    std::fputs(rule.c_str(), stdout);
    return kExitSuccess;
  });
}

const ModeEntry kEntry([] {
  Mode mode;
  mode.option = "--udev-rule";
  mode.usage = "mscmouse --udev-rule [--for service|x11-module] [--baud N] DEVICE";
  mode.examples = {
      "mscmouse --udev-rule --for x11-module /dev/ttyUSB0   a rule for the X server's module"};
  mode.exitStatus = "0 once the rule is printed, 1 when there is none";
  mode.device = DeviceUse::Required;
  mode.missingDevice =
      "give the line to write a rule for: an adapter by its name in /dev/serial/by-id/ (ls -l "
      "/dev/serial/by-id/ lists them), or a built-in port such as /dev/ttyS0";
  mode.takes = {SharedOption::Baud};
  mode.addOptions = addUdevRuleOptions;
  mode.check = checkUdevRule;
  mode.run = printUdevRule;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
