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

// The path the rule is for, by its name in kRulePaths; the mode's own setting.
std::string rulePathName = kRulePaths[0].name;

RulePath chosenPath() {
  for (const RulePathRow &row : kRulePaths)
    if (rulePathName == row.name) return row.path;
  return kRulePaths[0].path;
}

CLI::Option *addUdevRuleOptions(CLI::App &app, RunOptions &) {
  auto *udevRule = app.add_flag(
      "--udev-rule",
      "Print a udev rule for this very line: access, line settings and, for the service, its "
      "start whenever the adapter is plugged in (e.g. --udev-rule /dev/ttyUSB0)");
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
  return udevRule;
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

// Prints the rule; 0, or 1 after saying why there is none.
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
    return 0;
  });
}

}  // namespace

extern const Mode kUdevRuleMode;
const Mode kUdevRuleMode = {
    /*usage=*/"mscmouse --udev-rule [--for service|x11-module] [--baud N] DEVICE",
    /*examples=*/{},
    /*addOptions=*/addUdevRuleOptions,
    /*ownOptions=*/{"--for"},
    /*device=*/DeviceUse::Required,
    /*missingDevice=*/"give the serial device to examine (e.g. mscmouse --diagnose /dev/ttyUSB0)",
    /*refuses=*/{"--reconnect", "--record"},
    /*outputs=*/{},
    /*check=*/checkUdevRule,
    /*run=*/printUdevRule,
};

}  // namespace mscmouse
