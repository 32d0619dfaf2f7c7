// SPDX-License-Identifier: MIT
// Which other programs have a serial line open. A getty, gpm, ModemManager
// or brltty on the mouse's line takes bytes that never reach mscmouse, and
// TIOCEXCL does not keep out one that runs as root.
#pragma once

#include <string>
#include <vector>

namespace mscmouse {

struct LineHolder {
  int pid = 0;
  std::string command;  // from /proc/PID/comm
  std::string unit;     // the systemd unit it runs in ("serial-getty@ttyS0.service"), or ""
};

// Every other process with the character device behind path open, as far as
// /proc shows this user (another user's descriptors are not readable without
// root). Empty when path is not a character device.
std::vector<LineHolder> lineHolders(const std::string &path);

// "1234 (agetty, serial-getty@ttyS0.service), 99 (cat)"
std::string describeHolders(const std::vector<LineHolder> &holders);

// The commands that stop them, one per holder: "sudo systemctl stop UNIT"
// where there is a unit, "kill PID" otherwise.
std::string howToStop(const std::vector<LineHolder> &holders);

// Says which other programs have path open, that the bytes they read never
// reach mscmouse and how to stop them; says nothing when there are none.
// Reading goes on: a holder that never reads does no harm.
void warnOfLineHolders(const std::string &path);

}  // namespace mscmouse
