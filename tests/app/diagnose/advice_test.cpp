// SPDX-License-Identifier: MIT
// The commands --diagnose advises: only what fits the device, and every path
// in them a shell word that, pasted, names that path and runs nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnosis.hpp"
#include "verdict.hpp"

namespace mscmouse {
namespace {

// One diagnosis and the advice it must give. The device is the path as the user gave it, and
// resolved is where it leads, left empty in the cases whose advice needs no service. The name only
// labels a failure.
struct AdviceCase {
  const char *name;
  Verdict verdict;
  std::string device;
  std::string resolved;
  bool pseudoTerminal;
  std::vector<std::string> expected;
};

// Quoting is added only where the shell needs it. The unit name turns the dash of tty-mouse into
// \x2d, as systemd escapes it, and that backslash then calls for single quotes. A quote inside a
// path closes the string, adds \' and opens it again; a line break needs the $'...' form to stay
// on one line.
TEST(Advice, FitsTheDeviceAndQuotesItsPath) {
  const AdviceCase cases[] = {
      {"pseudo-terminal: no service",
       Verdict::Ok,
       "/dev/pts/3",
       "/dev/pts/3",
       true,
       {"Use it: mscmouse /dev/pts/3"}},
      {"built-in port: its service",
       Verdict::Ok,
       "/dev/ttyS0",
       "/dev/ttyS0",
       false,
       {"Use it: mscmouse /dev/ttyS0",
        "Run it as a service from boot: sudo systemctl enable --now mscmouse@ttyS0",
        "Then see what it said: journalctl -u mscmouse@ttyS0"}},
      {"escaped unit name is quoted for the shell",
       Verdict::Ok,
       "/dev/tty-mouse",
       "/dev/tty-mouse",
       false,
       {"Use it: mscmouse /dev/tty-mouse",
        "Run it as a service from boot: sudo systemctl enable --now 'mscmouse@tty\\x2dmouse'",
        "Then see what it said: journalctl -u 'mscmouse@tty\\x2dmouse'"}},
      {"command substitution stays text",
       Verdict::WrongBaud,
       "/tmp/$(reboot)",
       "",
       false,
       {"Use the rate the mouse sends at: mscmouse --baud 1200 '/tmp/$(reboot)'"}},
      {"a second command stays text",
       Verdict::WrongProtocol,
       "/tmp/x; rm -rf ~",
       "",
       false,
       {"The mouse speaks the Microsoft protocol: set its switch to PC or MSC (Mouse Systems), "
        "unplug it and plug it in again, then run: mscmouse --diagnose '/tmp/x; rm -rf ~'"}},
      {"a quote in the path",
       Verdict::Unknown,
       "/tmp/it's",
       "",
       false,
       {"Record what arrives for a bug report: mscmouse --debug --record mouse.cap "
        "'/tmp/it'\\''s'"}},
      {"a line break in the path",
       Verdict::Busy,
       "/tmp/a\nb",
       "",
       false,
       {"Another program took the line for itself: fuser -v $'/tmp/a\\x0ab' names it; stop it "
        "and "
        "try again"}},
  };
  for (const AdviceCase &c : cases) {
    // A new diagnosis for each case, so no fact carries over from the one before.
    Diagnosis d;
    d.device = c.device;
    d.path.exists = true;
    d.path.resolved = c.resolved;
    d.path.pseudoTerminal = c.pseudoTerminal;
    // Compares the whole list, so a missing, extra or reordered piece of advice fails too. That is
    // how the pseudo-terminal case shows that no service is offered.
    EXPECT_EQ(adviceFor(d, c.verdict), c.expected) << "case: " << c.name;
  }
}

}  // namespace
}  // namespace mscmouse
