// SPDX-License-Identifier: MIT
// Chooses a diagnosis's verdict and words the advice that goes with it.
#include "verdict.hpp"

#include <cctype>
#include <iterator>

#include "line_messages.hpp"
#include "outside_text.hpp"
#include "path_text.hpp"
#include "udev_rule.hpp"

namespace mscmouse {
namespace {

using Advice = std::vector<std::string>;

// Paths and names in the commands are shell words: pasted, they name exactly
// the device and run nothing of their own. Shown, they need no more escaping,
// and names in the prose are escaped with terminalSafe, so an advice line is
// shown as it is.
std::string word(const std::string &text) { return shellWord(text); }

// An adapter with a by-id name gets a udev rule, which starts the service at plug-in. Another real
// port gets a systemd unit enabled at boot, and a pseudo-terminal gets the plain command alone.
Advice okAdvice(const Diagnosis &d) {
  Advice advice{"Use it: " + readMouseCommand(d.device, d.baud)};
  if (d.path.byId) {
    advice.push_back(
        "Run it as a service whenever this adapter is plugged in: mscmouse "
        "--udev-rule " +
        word(*d.path.byId) + " | sudo tee /etc/udev/rules.d/70-mscmouse.rules");
    advice.push_back(
        "Then start it now: sudo udevadm control --reload && sudo udevadm "
        "trigger --action=add " +
        word(d.path.resolved));
  } else if (!d.path.pseudoTerminal) {
    // A pseudo-terminal comes and goes with its program: no service for it.
    const std::string &path = d.path.resolved;
    // "/dev/ttyS0" loses its "/dev/" and becomes the unit mscmouse@ttyS0. systemdEscape may leave
    // backslashes, such as \x2d for a hyphen, so the unit is made a shell word to reach systemctl
    // unchanged.
    const std::string unit =
        word("mscmouse@" + systemdEscape(path.rfind("/dev/", 0) == 0 ? path.substr(5) : path));
    advice.push_back("Run it as a service from boot: sudo systemctl enable --now " + unit);
    advice.push_back("Then see what it said: journalctl -u " + unit);
  }
  return advice;
}

Advice noDeviceAdvice(const Diagnosis &) {
  return {"Check the name: ls -l /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/",
          "Plug the adapter in and see what the kernel called it: dmesg | tail"};
}

Advice notATtyAdvice(const Diagnosis &) {
  return {
      "Give the mouse's serial device instead, such as /dev/ttyS0 or /dev/ttyUSB0: "
      "ls /dev/ttyS* /dev/ttyUSB*"};
}

Advice noPermissionAdvice(const Diagnosis &d) {
  // Group membership is taken on at login, so a user just added to the group is told to log in
  // again and not to join a second time.
  if (d.access && d.access->inGroupDatabase && !d.access->inThisLogin)
    return {"You are in the group " + terminalSafe(d.access->group) +
            " but this login is not yet: log out and in again (or run: newgrp " +
            word(d.access->group) + ")"};
  // The group root is passed over, since joining it would grant far more than one serial line;
  // such a line falls through to the access list or sudo.
  if (d.access && !d.access->group.empty() && d.access->group != "root")
    return {"Join the group that owns the line: sudo usermod -aG " + word(d.access->group) +
            " $USER, then log out and in again"};
  return {"Let your user open it: sudo setfacl -m u:$USER:rw " + word(d.device) +
          " (for now), or run as root: sudo mscmouse --diagnose " + word(d.device)};
}

Advice busyAdvice(const Diagnosis &d) {
  if (d.holders && !d.holders->empty()) {
    std::string free = howToFree(d.device, *d.holders, Audience::Program);
    // The text stands as a line of its own here, so its first letter is raised. The cast matters
    // because toupper is undefined for a negative char.
    free[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(free[0])));
    return {free};
  }
  return {"Another program took the line for itself: fuser -v " + word(d.device) +
          " names it; stop it and try again"};
}

Advice noDataAdvice(const Diagnosis &) {
  return {
      "Move the mouse while it listens; a Mouse Systems mouse sends only when moved or "
      "clicked",
      "Check the power: the mouse runs from DTR and RTS, and some adapters and three-wire "
      "cables do not drive them",
      "Check the port: try the others (mscmouse --diagnose /dev/ttyS1), and use a straight "
      "cable, not a null-modem one"};
}

Advice wrongProtocolAdvice(const Diagnosis &d) {
  return {
      "The mouse speaks the Microsoft protocol: set its switch to PC or MSC (Mouse "
      "Systems), unplug it and plug it in again, then run: mscmouse --diagnose " +
      word(d.device)};
}

Advice wrongBaudAdvice(const Diagnosis &d) {
  // decideVerdict gives WrongBaud only when bestBaud is set, so 1200 serves just a caller that
  // passes this verdict without a rate.
  return {"Use the rate the mouse sends at: mscmouse --baud " +
          std::to_string(d.bestBaud.value_or(1200)) + " " + word(d.device)};
}

// The line's own message, with what to do about it, is in the report's line
// check already.
Advice unknownAdvice(const Diagnosis &d) {
  return {"Record what arrives for a bug report: mscmouse --debug --record mouse.cap " +
          word(d.device)};
}

// Ties a verdict to its printed name and its advice. All advice functions share one signature,
// which is why some take a Diagnosis they do not use.
struct VerdictRow {
  Verdict verdict;
  const char *name;
  Advice (*advice)(const Diagnosis &);
};

// Unknown must stay last, because rowOf falls back to the last row. A new verdict needs a row
// here, or it would be named and advised as unknown.
constexpr VerdictRow kVerdicts[] = {
    {Verdict::Ok, "ok", okAdvice},
    {Verdict::NoDevice, "no-device", noDeviceAdvice},
    {Verdict::NotATty, "not-a-tty", notATtyAdvice},
    {Verdict::NoPermission, "no-permission", noPermissionAdvice},
    {Verdict::Busy, "busy", busyAdvice},
    {Verdict::NoData, "no-data", noDataAdvice},
    {Verdict::WrongProtocol, "wrong-protocol", wrongProtocolAdvice},
    {Verdict::WrongBaud, "wrong-baud", wrongBaudAdvice},
    {Verdict::Unknown, "unknown", unknownAdvice},
};

const VerdictRow &rowOf(Verdict verdict) {
  for (const VerdictRow &row : kVerdicts)
    if (row.verdict == verdict) return row;
  return kVerdicts[std::size(kVerdicts) - 1];
}

}  // namespace

const char *verdictName(Verdict verdict) { return rowOf(verdict).name; }

// The order decides which trouble is told when several apply, the earliest obstacle first: a line
// that is both held and closed to this user is NoPermission, not Busy. Later checks also lean on
// earlier ones, as listen is only dereferenced after its absence has returned Unknown.
Verdict decideVerdict(const Diagnosis &d) {
  if (!d.path.exists) return Verdict::NoDevice;
  if (!d.path.characterDevice || !d.path.terminal) return Verdict::NotATty;
  if (d.access && !d.access->canOpen) return Verdict::NoPermission;
  if (d.busyError || (d.holders && !d.holders->empty())) return Verdict::Busy;
  if (d.lineError || !d.listen) return Verdict::Unknown;
  if (d.listen->bytes.empty()) return Verdict::NoData;
  // The rate is compared before the protocol. With baud 1200 and bestBaud 4800 the verdict is
  // WrongBaud even if the protocol is already known to be Mouse Systems; without a bestBaud the
  // protocol alone decides.
  if (d.bestBaud && *d.bestBaud != d.baud) return Verdict::WrongBaud;
  if (d.protocol == Protocol::MouseSystems) return Verdict::Ok;
  if (d.protocol == Protocol::Microsoft) return Verdict::WrongProtocol;
  return Verdict::Unknown;
}

// A trigger of 8 holds packets at 2400 baud but not at 1200, where the kernel sets it to one byte
// itself. A trigger of 1, or none known, is false at any rate.
bool triggerHoldsPackets(const Diagnosis &d) {
  return d.path.rxTriggerBytes && *d.path.rxTriggerBytes > 1 && d.baud >= kLowestRateWithFifoDelay;
}

// 1200 is left out as the default rate: 1200 gives "mscmouse /dev/ttyS0", while 2400 gives
// "mscmouse --baud 2400 /dev/ttyS0".
std::string readMouseCommand(const std::string &device, int baud) {
  return "mscmouse" + (baud == 1200 ? std::string() : " --baud " + std::to_string(baud)) + " " +
         shellWord(device);
}

// The verdict's own advice comes first, then whatever delays the adapter or UART adds, so one
// diagnosis can give up to two more lines. The caller passes the verdict, which is not worked out
// again here.
std::vector<std::string> adviceFor(const Diagnosis &d, Verdict verdict) {
  Advice advice = rowOf(verdict).advice(d);
  // A 16 ms hold makes even a working mouse jerk, whatever else is wrong.
  if (d.path.latencyTimerMs && *d.path.latencyTimerMs > 1)
    advice.push_back("The adapter holds bytes for " + std::to_string(*d.path.latencyTimerMs) +
                     " ms; make it 1 ms: echo 1 | sudo tee " +
                     word("/sys/class/tty/" + baseName(d.path.resolved) + "/device/latency_timer") +
                     " (the udev rule does it at every plug-in)");
  if (triggerHoldsPackets(d)) {
    // sysfs lists ports by kernel name, so the path is built from the resolved device and not from
    // a by-id link.
    const std::string port = baseName(d.path.resolved);
    advice.push_back(
        "The UART hands bytes over " + std::to_string(*d.path.rxTriggerBytes) +
        " at a time, so each packet waits four character times for its time-out; make it 1: "
        "echo 1 | sudo tee " +
        word("/sys/class/tty/" + port + "/rx_trig_bytes") +
        " (mscmouse --udev-rule --for x11-module --baud " + std::to_string(d.baud) + " " +
        word(d.device) + " writes the rule that does it at every boot)");
  }
  return advice;
}

}  // namespace mscmouse
