// SPDX-License-Identifier: MIT
// Reading a serial mouse: enable the device, wait on the port with poll,
// hand every chunk to the driver, and get a lost device back when asked.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "session.hpp"

namespace mscmouse {

// What the demo adds to reading a device.
struct DeviceHooks {
  // Runs once the device is first enabled (the demo starts its mouse here).
  std::function<void()> onEnabled;
  // Gives up with kExitFailure at this time on the run clock, saying why.
  std::optional<double> deadline;
  std::string deadlineMessage;
  // What a capture records, for its header; empty: the device and its rate.
  std::string captureSource;
};

// Reads session.options().device. Returns the exit code: kExitSuccess when
// stopped by a signal or --count, kExitFailure on failure. On every way out: releases the
// output's buttons, disables the device, then prints the stats if asked.
int runDevice(Session &session, const DeviceHooks &hooks = {});

}  // namespace mscmouse
