// SPDX-License-Identifier: MIT
// The rule --udev-rule prints: udev's view parsed, names escaped as
// systemd-escape does, and the rule for the example's adapter the same as
// the installed example rule.
#include "udev_rule.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "failure.hpp"

namespace mscmouse {
namespace {

const std::string kExampleLink = "serial/by-id/usb-FTDI_FT232R_USB_UART_A600XXXX-if00-port0";

// What udevadm info --attribute-walk prints for an FTDI adapter, shortened.
const char *const kFtdiWalk = R"(
  looking at device '/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0':
    KERNEL=="ttyUSB0"
    SUBSYSTEM=="tty"
    DRIVER==""

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0':
    KERNELS=="ttyUSB0"
    SUBSYSTEMS=="usb-serial"
    DRIVERS=="ftdi_sio"
    ATTRS{latency_timer}=="16"
    ATTRS{port_number}=="0"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/1-2':
    KERNELS=="1-2"
    SUBSYSTEMS=="usb"
    DRIVERS=="usb"
    ATTRS{idProduct}=="6001"
    ATTRS{idVendor}=="0403"
    ATTRS{serial}=="A600XXXX"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1':
    KERNELS=="usb1"
    DRIVERS=="usb"
    ATTRS{serial}=="0000:00:14.0"
)";

// Each rule line as its set of KEY OP "VALUE" terms, comments left out.
std::vector<std::set<std::string>> ruleTerms(const std::string &rule) {
  std::vector<std::set<std::string>> lines;
  std::istringstream in(rule);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::set<std::string> terms;
    std::istringstream parts(line);
    for (std::string term; std::getline(parts, term, ',');)
      terms.insert(term.substr(term.find_first_not_of(' ')));
    lines.push_back(terms);
  }
  return lines;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UdevRule, ParsesUdevsViewNearestSerialFirst) {
  const UdevView view = parseUdevView(
      kExampleLink + " serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n", kFtdiWalk);
  EXPECT_EQ(view.symlinks, (std::vector<std::string>{
                               kExampleLink, "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"}));
  EXPECT_EQ(view.serial, "A600XXXX");
  EXPECT_EQ(view.drivers, (std::vector<std::string>{"ftdi_sio", "usb", "usb"}));
}

TEST(UdevRule, EscapesAsSystemdEscape) {
  const std::pair<const char *, const char *> cases[] = {
      {"serial/by-id/usb-FTDI_FT232R_USB_UART_A600XXXX-if00-port0",
       "serial-by\\x2did-usb\\x2dFTDI_FT232R_USB_UART_A600XXXX\\x2dif00\\x2dport0"},
      {"ttyS0", "ttyS0"},
      {".hidden/a b", "\\x2ehidden-a\\x20b"},
      {"usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
       "usb\\x2dProlific_Technology_Inc._USB\\x2dSerial_Controller\\x2dif00\\x2dport0"},
  };
  for (const auto &[text, escaped] : cases) {
    EXPECT_EQ(systemdEscape(text), escaped) << text;
    // And as systemd's own tool has it, where it is installed.
    std::FILE *tool =
        ::popen(("systemd-escape '" + std::string(text) + "' 2>/dev/null").c_str(), "r");
    char line[512] = "";
    const bool ran = tool && std::fgets(line, sizeof line, tool);
    if (tool) ::pclose(tool);
    if (ran) {
      EXPECT_EQ(systemdEscape(text) + "\n", line) << text << " by systemd-escape";
    }
  }
}

TEST(UdevRule, SameMatchesAndEffectAsTheInstalledExample) {
  const UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
  const std::string rule = udevRule("/dev/ttyUSB0", view);
  const auto example = ruleTerms(readFile(MSC_EXAMPLE_RULE));
  ASSERT_EQ(example.size(), 2u) << "the example has the service line and the FTDI line";
  EXPECT_EQ(ruleTerms(rule), example) << rule;
}

TEST(UdevRule, LatencyLineOnlyForFtdi) {
  UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
  view.drivers = {"pl2303", "usb"};
  const auto lines = ruleTerms(udevRule("/dev/ttyUSB0", view));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], ruleTerms(readFile(MSC_EXAMPLE_RULE))[0]);
}

TEST(UdevRule, NoByIdNameNoRule) {
  const UdevView view = parseUdevView("serial/by-path/platform-serial8250-port0", "");
  try {
    udevRule("/dev/ttyS0", view);
    FAIL() << "a rule for a port without a by-id name";
  } catch (const Failure &e) {
    EXPECT_NE(std::string(e.what()).find("/dev/ttyS0 has no /dev/serial/by-id name"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("systemctl enable --now"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace mscmouse
