// SPDX-License-Identifier: MIT
// What a diagnosis comes to: one verdict, its name, and the advice for it.
#pragma once

#include <string>
#include <vector>

#include "diagnosis.hpp"

namespace mscmouse {

enum class Verdict {
  Ok,
  NoDevice,
  NotATty,
  NoPermission,
  Busy,
  NoData,
  WrongProtocol,
  WrongBaud,
  Unknown
};

// "ok", "no-device", ...: the names the report and its readers use.
const char *verdictName(Verdict verdict);

// The first thing found wrong, in the order the checks run.
Verdict decideVerdict(const Diagnosis &diagnosis);

// True when the line's UART hands bytes over only past its receive
// trigger, and at the diagnosis's rate the kernel leaves it above one byte:
// each packet then waits for the UART's time-out.
bool triggerHoldsPackets(const Diagnosis &diagnosis);

// The command that reads a Mouse Systems mouse at baud on device, ready
// to paste ("mscmouse /dev/ttyS0", "mscmouse --baud 2400 /dev/ttyS0").
std::string readMouseCommand(const std::string &device, int baud);

// What to do next, as commands to type where there are some.
std::vector<std::string> adviceFor(const Diagnosis &diagnosis, Verdict verdict);

}  // namespace mscmouse
