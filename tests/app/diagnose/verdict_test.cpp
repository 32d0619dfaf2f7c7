// SPDX-License-Identifier: MIT
// The verdict of --diagnose and its advice, from findings written out by hand.
#include "verdict.hpp"

#include <gtest/gtest.h>

#include "diagnosis.hpp"

namespace mscmouse {
namespace {

// Checks that decideVerdict picks the right Verdict from a Diagnosis and that adviceFor then gives
// the matching hint. Diagnoses are built by copying a simpler one and changing a few findings, so
// neighbouring cases differ in just what should tip the result. No device is opened. The table
// pairs each diagnosis with its verdict and a fragment the advice must hold.
struct VerdictCase {
  const char *name;
  Diagnosis diagnosis;
  Verdict verdict;
  const char *adviceHas;
};

// The starting point is a line that opens, has no holders and was listened to; with no bytes that
// means NoData. The optional parts must be given a value before -> reaches into them, and an empty
// holder list says nobody was found.
Diagnosis heard(ByteStream bytes, int baud = 1200) {
  Diagnosis d;
  d.device = "/dev/ttyUSB0";
  d.baud = baud;
  d.path.exists = d.path.characterDevice = d.path.terminal = true;
  d.path.resolved = "/dev/ttyUSB0";
  d.access = AccessFacts{};
  d.access->canOpen = true;
  d.holders = std::vector<LineHolder>{};
  d.line = LineFacts{};
  d.listen = ListenFacts{};
  d.listen->bytes = std::move(bytes);
  return d;
}

TEST(Verdict, EachFindingGivesItsVerdictAndAdvice) {
  Diagnosis missing;
  missing.device = "/dev/ttyUSB9";
  Diagnosis plain = missing;
  plain.path.exists = true;
  Diagnosis denied = heard({});
  denied.access->canOpen = false;
  denied.access->group = "dialout";
  // Same verdict as denied but other advice: the group database already lists the user, so adding
  // them again would not help.
  Diagnosis relogin = denied;
  relogin.access->inGroupDatabase = true;
  Diagnosis busy = heard({});
  busy.holders = std::vector<LineHolder>{{42, "agetty", "serial-getty@ttyUSB0.service"}};
  Diagnosis ok = heard({0x87});
  ok.protocol = Protocol::MouseSystems;
  Diagnosis onAdapter = ok;
  onAdapter.path.byId = "/dev/serial/by-id/usb-X-if00-port0";
  Diagnosis slowAdapter = onAdapter;
  slowAdapter.path.latencyTimerMs = 16;
  Diagnosis uartAt2400 = heard({0x87}, 2400);
  uartAt2400.protocol = Protocol::MouseSystems;
  // Both names change, so the advice can speak of ttyS1 in its sysfs path and in its command.
  uartAt2400.device = uartAt2400.path.resolved = "/dev/ttyS1";
  uartAt2400.path.rxTriggerBytes = 8;
  // Frames were recognised, yet the verdict is WrongBaud because bestBaud, 1200, differs from the
  // 4800 listened at.
  Diagnosis slow = heard({0x00}, 4800);
  slow.protocol = Protocol::MouseSystems;
  slow.bestBaud = 1200;
  Diagnosis ms = heard({0x00});
  ms.protocol = Protocol::Microsoft;
  Diagnosis odd = heard({0x00});
  odd.protocol = Protocol::Unknown;
  const VerdictCase cases[] = {
      {"missing", missing, Verdict::NoDevice, "dmesg"},
      {"plain file", plain, Verdict::NotATty, "/dev/ttyS0"},
      {"not in the group", denied, Verdict::NoPermission, "sudo usermod -aG dialout $USER"},
      {"in the group, not this login", relogin, Verdict::NoPermission, "log out and in again"},
      {"a getty on the line", busy, Verdict::Busy,
       "sudo systemctl stop serial-getty@ttyUSB0.service"},
      {"silence", heard({}), Verdict::NoData, "DTR and RTS"},
      {"frames, no by-id name", ok, Verdict::Ok, "systemctl enable --now mscmouse@ttyUSB0"},
      {"frames on an adapter", onAdapter, Verdict::Ok,
       "mscmouse --udev-rule /dev/serial/by-id/usb-X-if00-port0 | sudo tee"},
      {"frames, slow adapter", slowAdapter, Verdict::Ok,
       "echo 1 | sudo tee /sys/class/tty/ttyUSB0/device/latency_timer"},
      {"frames on a 16550A at 2400, trigger 8", uartAt2400, Verdict::Ok,
       "make it 1: echo 1 | sudo tee /sys/class/tty/ttyS1/rx_trig_bytes (mscmouse --udev-rule "
       "--for x11-module --baud 2400 /dev/ttyS1 writes the rule"},
      {"frames at another rate", slow, Verdict::WrongBaud, "mscmouse --baud 1200 /dev/ttyUSB0"},
      {"microsoft", ms, Verdict::WrongProtocol, "PC or MSC"},
      {"neither", odd, Verdict::Unknown, "--record"},
  };
  for (const VerdictCase &c : cases) {
    const Verdict verdict = decideVerdict(c.diagnosis);
    // Compared by name so a failure prints readable verdicts.
    EXPECT_STREQ(verdictName(verdict), verdictName(c.verdict)) << c.name;
    std::string advice;
    // The lines are joined with breaks, so an expected fragment has to lie within a single line of
    // advice. The verdict passed on is the one just decided, not the expected one.
    for (const std::string &line : adviceFor(c.diagnosis, verdict)) advice += line + "\n";
    EXPECT_NE(advice.find(c.adviceHas), std::string::npos) << c.name << ": " << advice;
  }
}

}  // namespace
}  // namespace mscmouse
