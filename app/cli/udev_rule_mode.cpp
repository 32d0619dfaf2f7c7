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

CLI::Option *addUdevRuleOptions(CLI::App &app, RunOptions &) {
  return app.add_flag(
      "--udev-rule",
      "Print a udev rule that starts the mscmouse service whenever this very adapter is "
      "plugged in (e.g. --udev-rule /dev/ttyUSB0)");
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
        udevRule(options.device, readUdevView(options.device), RulePath::Service, options.baud);
    std::fputs(rule.c_str(), stdout);
    return 0;
  });
}

}  // namespace

extern const Mode kUdevRuleMode;
const Mode kUdevRuleMode = {
    /*usage=*/"mscmouse --udev-rule DEVICE",
    /*examples=*/{},
    /*addOptions=*/addUdevRuleOptions,
    /*ownOptions=*/{},
    /*device=*/DeviceUse::Required,
    /*missingDevice=*/"give the serial device to examine (e.g. mscmouse --diagnose /dev/ttyUSB0)",
    /*refuses=*/{"--reconnect", "--record"},
    /*outputs=*/{},
    /*check=*/nullptr,
    /*run=*/printUdevRule,
};

}  // namespace mscmouse
