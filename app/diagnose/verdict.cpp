// SPDX-License-Identifier: MIT
#include "diagnosis.hpp"
#include "path_text.hpp"
#include "udev_rule.hpp"

namespace mscmouse {
namespace {

struct VerdictRow {
  Verdict verdict;
  const char *name;
};

constexpr VerdictRow kVerdicts[] = {
    {Verdict::Ok, "ok"},
    {Verdict::NoDevice, "no-device"},
    {Verdict::NotATty, "not-a-tty"},
    {Verdict::NoPermission, "no-permission"},
    {Verdict::Busy, "busy"},
    {Verdict::NoData, "no-data"},
    {Verdict::WrongProtocol, "wrong-protocol"},
    {Verdict::WrongBaud, "wrong-baud"},
    {Verdict::Unknown, "unknown"},
};

}  // namespace

const char *verdictName(Verdict verdict) {
  for (const VerdictRow &row : kVerdicts)
    if (row.verdict == verdict) return row.name;
  return "unknown";
}

Verdict decideVerdict(const Diagnosis &d) {
  if (!d.path.exists) return Verdict::NoDevice;
  if (!d.path.characterDevice || !d.path.terminal) return Verdict::NotATty;
  if (d.access && !d.access->canOpen) return Verdict::NoPermission;
  if (d.busyError || (d.holders && !d.holders->empty())) return Verdict::Busy;
  if (d.lineError || !d.listen) return Verdict::Unknown;
  if (d.listen->bytes.empty()) return Verdict::NoData;
  if (d.bestBaud && *d.bestBaud != d.baud) return Verdict::WrongBaud;
  if (d.protocol == Protocol::MouseSystems) return Verdict::Ok;
  if (d.protocol == Protocol::Microsoft) return Verdict::WrongProtocol;
  return Verdict::Unknown;
}

std::vector<std::string> adviceFor(const Diagnosis &d, Verdict verdict) {
  const std::string &dev = d.device;
  std::vector<std::string> advice;
  switch (verdict) {
    case Verdict::Ok:
      advice.push_back("Use it: mscmouse" +
                       (d.baud == 1200 ? std::string() : " --baud " + std::to_string(d.baud)) +
                       " " + dev);
      if (d.path.byId) {
        advice.push_back(
            "Run it as a service whenever this adapter is plugged in: mscmouse "
            "--udev-rule " +
            *d.path.byId + " | sudo tee /etc/udev/rules.d/70-mscmouse.rules");
        advice.push_back(
            "Then start it now: sudo udevadm control --reload && sudo udevadm "
            "trigger --action=add " +
            d.path.resolved);
      } else {
        const std::string name =
            d.path.resolved.rfind("/dev/", 0) == 0 ? d.path.resolved.substr(5) : d.path.resolved;
        advice.push_back(
            "Run it as a service from boot: sudo systemctl enable --now "
            "mscmouse@" +
            systemdEscape(name));
        advice.push_back("Then see what it said: journalctl -u mscmouse@" + systemdEscape(name));
      }
      break;
    case Verdict::NoDevice:
      advice.push_back(
          "Check the name: ls -l /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* "
          "/dev/serial/by-id/");
      advice.push_back("Plug the adapter in and see what the kernel called it: dmesg | tail");
      break;
    case Verdict::NotATty:
      advice.push_back(
          "Give the mouse's serial device instead, such as /dev/ttyS0 or "
          "/dev/ttyUSB0: ls /dev/ttyS* /dev/ttyUSB*");
      break;
    case Verdict::NoPermission:
      if (d.access && d.access->inGroupDatabase && !d.access->inThisLogin) {
        advice.push_back("You are in the group " + d.access->group +
                         " but this login is not yet: log out and in again (or run: newgrp " +
                         d.access->group + ")");
      } else if (d.access && !d.access->group.empty() && d.access->group != "root") {
        advice.push_back("Join the group that owns the line: sudo usermod -aG " + d.access->group +
                         " $USER, then log out and in again");
      } else {
        advice.push_back("Let your user open it: sudo setfacl -m u:$USER:rw " + dev +
                         " (for now), or run as root: sudo mscmouse --diagnose " + dev);
      }
      break;
    case Verdict::Busy:
      if (d.holders && !d.holders->empty()) {
        advice.push_back("Stop what holds the line: " + howToStop(*d.holders));
      } else {
        advice.push_back("Another program took the line for itself: fuser -v " + dev +
                         " names it; stop it and try again");
      }
      break;
    case Verdict::NoData:
      advice.push_back(
          "Move the mouse while it listens; a Mouse Systems mouse sends only "
          "when moved or clicked");
      advice.push_back(
          "Check the power: the mouse runs from DTR and RTS, and some adapters "
          "and three-wire cables do not drive them");
      advice.push_back(
          "Check the port: try the others (mscmouse --diagnose /dev/ttyS1), and "
          "use a straight cable, not a null-modem one");
      break;
    case Verdict::WrongProtocol:
      advice.push_back(
          "The mouse speaks the Microsoft protocol: set its switch to PC or MSC "
          "(Mouse Systems), unplug it and plug it in again, then run: mscmouse "
          "--diagnose " +
          dev);
      break;
    case Verdict::WrongBaud:
      advice.push_back("Use the rate the mouse sends at: mscmouse --baud " +
                       std::to_string(d.bestBaud.value_or(1200)) + " " + dev);
      break;
    case Verdict::Unknown:
      if (d.lineError) advice.push_back(*d.lineError);
      advice.push_back(
          "Record what arrives for a bug report: mscmouse --debug --record "
          "mouse.cap " +
          dev);
      break;
  }
  // A 16 ms hold makes even a working mouse jerk, whatever else is wrong.
  if (d.path.latencyTimerMs && *d.path.latencyTimerMs > 1)
    advice.push_back("The adapter holds bytes for " + std::to_string(*d.path.latencyTimerMs) +
                     " ms; make it 1 ms: echo 1 | sudo tee /sys/class/tty/" +
                     baseName(d.path.resolved) +
                     "/device/latency_timer (the udev rule does it at every plug-in)");
  return advice;
}

}  // namespace mscmouse
