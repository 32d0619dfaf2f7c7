// SPDX-License-Identifier: MIT
// The rule --udev-rule prints: udev's view parsed, names escaped as
// systemd-escape does, and the rule for the example's adapter the same as
// the installed example rule.
#include "udev_rule.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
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

// udevadm leaves out an attribute it cannot print: the next serial up the
// chain is then the root hub's, which every adapter behind it shares.
const char *const kWalkWithoutTheAdaptersSerial = R"(
  looking at device '/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0':
    KERNEL=="ttyUSB0"
    SUBSYSTEM=="tty"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0':
    DRIVERS=="ftdi_sio"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/1-2':
    DRIVERS=="usb"
    ATTRS{idProduct}=="6001"
    ATTRS{idVendor}=="0403"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1':
    DRIVERS=="usb"
    ATTRS{idProduct}=="0002"
    ATTRS{idVendor}=="1d6b"
    ATTRS{serial}=="0000:00:14.0"
)";

TEST(UdevRule, TheSerialNumberIsTheNearestUsbDevicesOrNone) {
  const std::pair<const char *, std::optional<std::string>> cases[] = {
      {kFtdiWalk, "A600XXXX"},
      {kWalkWithoutTheAdaptersSerial, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &[walk, serial] : cases) {
    const UdevView view = parseUdevView(kExampleLink, walk);
    EXPECT_EQ(view.serial, serial) << walk;
    // No serial, no latency line: it could match only by a hub's serial.
    const std::string rule = udevRule("/dev/ttyUSB0", view);
    EXPECT_EQ(rule.find("0000:00:14.0"), std::string::npos) << rule;
  }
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

// Every line of a rule is a comment or one of its two rules: nothing a
// value holds can start a line of its own.
void expectOnlyItsOwnLines(const std::string &rule, const std::string &what) {
  std::istringstream in(rule);
  int rules = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) continue;
    EXPECT_EQ(line.rfind("ACTION", 0), 0u) << what << ": a line of its own: " << line;
    ++rules;
  }
  EXPECT_EQ(rules, 2) << what << ":\n" << rule;
}

// Values chosen by whoever made the USB device: the adapter's serial number
// and the by-id name udev makes from its vendor, model and serial.
struct HostileValue {
  const char *name;
  std::string value;
  bool refused;       // as a serial number; a by-id name adds "usb-" before it
  std::string shown;  // as the refusal quotes it
};

const HostileValue kHostileValues[] = {
    {"quote ends the value", "A6\", RUN+=\"/bin/sh", true, "A6\", RUN+=\"/bin/sh"},
    {"backslash", "A6\\\"", true, "A6\\\\\""},
    {"newline starts a rule", "A6\nRUN+=\"/bin/sh\"", true, "A6\\x0aRUN+=\"/bin/sh\""},
    {"carriage return", "A6\r", true, "A6\\x0d"},
    {"tab", "A6\tB", true, "A6\\x09B"},
    {"percent substitution", "A6%k", true, "A6%k"},
    {"dollar substitution", "A6$kernel", true, "A6$kernel"},
    {"glob star matches any adapter", "*", true, "*"},
    {"glob question mark", "A60?XXXX", true, "A60?XXXX"},
    {"glob class", "A6[0-9]", true, "A6[0-9]"},
    {"alternatives", "A6|B7", true, "A6|B7"},
    {"not utf-8", "A6\xff\xfe", true, "A6\\xff\\xfe"},
    {"c1 control", "A6\xc2\x9b", true, "A6\\xc2\\x9b"},
    {"empty", "", true, ""},
    {"plain serial", "A600XXXX", false, ""},
    {"space inside", "AB 12", false, ""},
    {"utf-8 letters", "Caf\xc3\xa9", false, ""},
    {"punctuation udev keeps", "a#b+c-d.e:f=g@h_i", false, ""},
};

TEST(UdevRule, HostileSerialNumbersAreRefusedOrMatchedAsThemselves) {
  for (const HostileValue &c : kHostileValues) {
    UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
    view.serial = c.value;
    const bool refuse = c.refused;
    try {
      const std::string rule = udevRule("/dev/ttyUSB0", view);
      EXPECT_FALSE(refuse) << c.name << ": made a rule:\n" << rule;
      EXPECT_NE(rule.find("ATTRS{serial}==\"" + c.value + "\", ATTR{latency_timer}=\"1\"\n"),
                std::string::npos)
          << c.name << ":\n"
          << rule;
      expectOnlyItsOwnLines(rule, c.name);
    } catch (const Failure &e) {
      EXPECT_TRUE(refuse) << c.name << ": refused: " << e.what();
      EXPECT_NE(std::string(e.what()).find("the adapter's serial number \"" + c.shown + "\" holds"),
                std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(UdevRule, HostileByIdNamesAreRefusedOrMatchedAsThemselves) {
  for (const HostileValue &c : kHostileValues) {
    UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
    const std::string link = "serial/by-id/usb-" + c.value;
    view.symlinks = {link};
    const bool refuse = c.refused && !c.value.empty();  // "usb-" alone is a name
    try {
      const std::string rule = udevRule("/dev/ttyUSB0", view);
      EXPECT_FALSE(refuse) << c.name << ": made a rule:\n" << rule;
      EXPECT_NE(rule.find("SYMLINK==\"" + link + "\", TAG"), std::string::npos) << c.name << ":\n"
                                                                                << rule;
      expectOnlyItsOwnLines(rule, c.name);
    } catch (const Failure &e) {
      EXPECT_TRUE(refuse) << c.name << ": refused: " << e.what();
      EXPECT_NE(std::string(e.what()).find("udev's name for the adapter \"serial/by-id/usb-" +
                                           c.shown + "\" holds"),
                std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(UdevRule, TheDeviceNamedOnTheCommandLineStaysInItsComment) {
  const UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
  const std::string rule = udevRule("/dev/x\nRUN+=\"/bin/sh\"\n\x1b[2J", view);
  expectOnlyItsOwnLines(rule, "device with line breaks");
  EXPECT_NE(rule.find("`mscmouse --udev-rule /dev/x\\x0aRUN+=\"/bin/sh\"\\x0a\\x1b[2J`"),
            std::string::npos)
      << rule;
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
