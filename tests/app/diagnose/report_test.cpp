// SPDX-License-Identifier: MIT
// The text report quotes what came from outside (paths, process names, the
// adapter's attributes) escaped exactly once: raw facts are escaped, and the
// serial line's messages, escaped where they are made, are not escaped again.
#include "report.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mscmouse {
namespace {

struct ReportCase {
  const char *name;
  std::function<void(Diagnosis &)> setUp;
  std::string shown;  // a whole line of the text report
};

TEST(TextReport, QuotesTextFromOutsideEscapedOnce) {
  const ReportCase cases[] = {
      {"a missing path", [](Diagnosis &) {}, "[FAIL] path: /tmp/m\\x1b[2J does not exist\n"},
      {"a link and where it leads",
       [](Diagnosis &d) {
         d.path.exists = d.path.characterDevice = d.path.terminal = true;
         d.path.resolved = "/tmp/\\x1b";  // a backslash in the name itself
       },
       "[ ok ] path: /tmp/m\\x1b[2J -> /tmp/\\\\x1b, a terminal device\n"},
      {"the adapter's attributes",
       [](Diagnosis &d) {
         d.path.exists = true;
         d.path.driver = "ftdi_sio";
         d.path.usbVendor = "0403";
         d.path.usbProduct = "6001 (\x1b]0;owned\x07)";
         d.path.usbSerial = "A6\n[ ok ] fake";
       },
       "[ ok ] driver: ftdi_sio, USB 0403:6001 (\\x1b]0;owned\\x07) serial A6\\x0a[ ok ] fake\n"},
      {"a process name",
       [](Diagnosis &d) {
         d.path.exists = true;
         d.holders = std::vector<LineHolder>{{42, "ev\x9bil\xff", "", true}};
       },
       "[FAIL] holders: 42 (ev\\x9bil\\xff) reads it\n"},
      {"the serial line's message, escaped already",
       [](Diagnosis &d) {
         d.path.exists = true;
         d.holders = std::vector<LineHolder>{};
         d.busyError = "/tmp/m\\x1b[2J is busy: it is locked by another program.";
       },
       "[FAIL] holders: /tmp/m\\x1b[2J is busy: it is locked by another program.\n"},
  };
  for (const ReportCase &c : cases) {
    Diagnosis d;
    d.device = "/tmp/m\x1b[2J";
    c.setUp(d);
    const std::string report = textReport(d);
    // The command run, as a word to paste again.
    EXPECT_EQ(report.rfind("mscmouse --diagnose $'/tmp/m\\x1b[2J'\n", 0), 0u)
        << "case: " << c.name << "\n"
        << report;
    EXPECT_NE(report.find(c.shown), std::string::npos) << "case: " << c.name << "\n" << report;
  }
}

}  // namespace
}  // namespace mscmouse
