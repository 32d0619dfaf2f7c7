// SPDX-License-Identifier: MIT
// The scan's table and JSON: who holds each line and what was heard there,
// names from outside escaped, and the command for the mouse at its rate.
#include "scan_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mscmouse {
namespace {

LineScan listened(const std::string &device, const std::string &kernel, PortKind kind) {
  LineScan scan{{device, kernel, kind, false}, Diagnosis{}};
  Diagnosis &d = *scan.diagnosis;
  d.device = device;
  d.path.exists = d.path.characterDevice = d.path.terminal = true;
  d.access = AccessFacts{};
  d.access->canOpen = true;
  d.holders = std::vector<LineHolder>{};
  d.line = LineFacts{};
  d.listen = ListenFacts{};
  return scan;
}

// The machine of the table: the console, a line another program holds, a
// mouse that sends at 2400 read first at 1200, and a silent adapter.
std::vector<LineScan> machine() {
  LineScan console{{"/dev/ttyS0", "ttyS0", PortKind::Uart, true}, std::nullopt};
  LineScan held = listened("/dev/ttyS1", "ttyS1", PortKind::Uart);
  held.diagnosis->holders = std::vector<LineHolder>{{42, "ev\x1b[2Jil", "", true}};
  held.diagnosis->line.reset();
  held.diagnosis->listen.reset();
  LineScan mouse = listened("/dev/ttyS2", "ttyS2", PortKind::Uart);
  mouse.diagnosis->listen->bytes = {0x00, 0x87};
  mouse.diagnosis->bestBaud = 2400;
  mouse.diagnosis->protocol = Protocol::MouseSystems;
  LineScan silent = listened("/dev/serial/by-id/usb-X-if00-port0", "ttyUSB0", PortKind::UsbSerial);
  return {console, held, mouse, silent};
}

TEST(ScanReport, OneTableThenTheMouseAndItsCommand) {
  // What follows is the held line's advice, worded where the holders are.
  const std::string table =
      "mscmouse --diagnose: 4 serial lines\n"
      "LINE                                PORT        HELD BY               HEARD\n"
      "/dev/ttyS0                          UART        the kernel's console  not listened "
      "to\n"
      "/dev/ttyS1                          UART        42 (ev\\x1b[2Jil)      not listened "
      "to: in use\n"
      "/dev/ttyS2                          UART        -                     a Mouse Systems "
      "mouse at 2400 baud\n"
      "/dev/serial/by-id/usb-X-if00-port0  USB-serial  -                     nothing\n"
      "mouse: /dev/ttyS2 at 2400 baud; use it: mscmouse --baud 2400 /dev/ttyS2\n"
      "  /dev/ttyS1: ";
  const std::string text = scanTextReport(machine());
  EXPECT_EQ(text.substr(0, table.size()), table);
  EXPECT_EQ(scanExitCode(machine()), 0);
}

TEST(ScanReport, NoMouseHeard) {
  std::vector<LineScan> scans = machine();
  scans.erase(scans.begin() + 2);
  const std::string text = scanTextReport(scans);
  EXPECT_NE(text.find("\nmouse: none heard. Move the mouse while the scan listens"),
            std::string::npos)
      << text;
  EXPECT_EQ(scanExitCode(scans), 1);
  EXPECT_EQ(scanExitCode({}), 1);
  EXPECT_EQ(scanTextReport({}).rfind("mscmouse --diagnose: no serial lines here", 0), 0u);
}

TEST(ScanReport, JsonHoldsEachLinesDiagnosisAndTheMice) {
  const auto report = nlohmann::json::parse(scanJsonReport(machine()));
  ASSERT_EQ(report["lines"].size(), 4u);
  EXPECT_EQ(report["lines"][0]["console"], true);
  EXPECT_TRUE(report["lines"][0]["diagnosis"].is_null());
  EXPECT_EQ(report["lines"][1]["diagnosis"]["verdict"], "busy");
  EXPECT_EQ(report["lines"][1]["diagnosis"]["holders"][0]["pid"], 42);
  EXPECT_EQ(report["lines"][3]["port"], "usb-serial");
  EXPECT_EQ(report["lines"][3]["diagnosis"]["verdict"], "no-data");
  EXPECT_EQ(report["mice"], nlohmann::json::parse(R"([{"device": "/dev/ttyS2", "baud": 2400,
                                                        "use": "mscmouse --baud 2400 /dev/ttyS2"}])"));
}

}  // namespace
}  // namespace mscmouse
