// SPDX-License-Identifier: MIT
// The rule --udev-rule prints: udev's view parsed, names escaped as
// systemd-escape does, the rule of each path for adapters and built-in
// ports, and the service's rule for the example's adapter the same as the
// installed example rule.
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

// Feeds udev text to parseUdevView and checks the resulting UdevView and the rule text udevRule
// makes of it. The rule tests share one path: a symlink string and an attribute walk are parsed,
// some tests then overwrite a field of the view, and udevRule either returns text or throws
// Failure. Expected rules are compared through ruleTerms, which ignores comments and the order of
// terms within a line, so tests that care about exact wording search the raw text instead. The
// symlink and the FTDI walk defined first serve most of the later tests, and changing either
// shifts many expectations.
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
  // The vector keeps the order of the rule lines, while the set drops the order and repetition of
  // terms within a line. Two rules therefore compare equal when their lines match in order,
  // however the terms are arranged or spaced after the commas.
  std::vector<std::set<std::string>> lines;
  std::istringstream in(rule);
  for (std::string line; std::getline(in, line);) {
    // Blank lines and comments go first, so index 0 is the first real rule line even under a long
    // comment header.
    if (line.empty() || line[0] == '#') continue;
    std::set<std::string> terms;
    std::istringstream parts(line);
    // Splits at every comma, quoted or not, so a value that holds a comma would come apart into
    // two terms. A term that is empty or all spaces makes find_first_not_of return npos, and
    // substr then throws.
    for (std::string term; std::getline(parts, term, ',');)
      terms.insert(term.substr(term.find_first_not_of(' ')));
    lines.push_back(terms);
  }
  return lines;
}

// The service's rule at the mouse's usual rate, as a plain --udev-rule makes it.
std::string serviceRule(const std::string &device, const UdevView &view) {
  return udevRule(device, view, RulePath::Service, 1200);
}

std::string readFile(const std::string &path) {
  // A file that cannot be opened yields an empty string, not an error. The comparison with the
  // installed example notices that, since it asserts two rule lines before comparing.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UdevRule, ParsesUdevsViewNearestSerialFirst) {
  const UdevView view = parseUdevView(
      kExampleLink + " serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n", kFtdiWalk);
  // The input is one string with a space between the links and a newline at its end; the newline
  // must not stay on the last link.
  EXPECT_EQ(view.symlinks, (std::vector<std::string>{
                               kExampleLink, "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"}));
  // The walk holds two ATTRS{serial} values, the adapter's and, further up, 0000:00:14.0. The one
  // met first on the way up from the tty is expected.
  EXPECT_EQ(view.serial, "A600XXXX");
  // The list follows the walk from the device upwards and keeps repeats, hence usb twice. The
  // empty DRIVER of the tty itself adds no entry.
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
  // In the second walk the nearest device with idVendor and idProduct has no serial, and the next
  // one up has 0000:00:14.0. The answer must be none, so a search that simply takes the first
  // serial it finds would fail here. The third walk is empty.
  const std::pair<const char *, std::optional<std::string>> cases[] = {
      {kFtdiWalk, "A600XXXX"},
      {kWalkWithoutTheAdaptersSerial, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &[walk, serial] : cases) {
    // The by-id link is passed in all three cases, so serviceRule has a name to match even when
    // the walk is empty and does not throw.
    const UdevView view = parseUdevView(kExampleLink, walk);
    EXPECT_EQ(view.serial, serial) << walk;
    // No serial, no latency line: it could match only by a hub's serial.
    const std::string rule = serviceRule("/dev/ttyUSB0", view);
    // Searches the whole text, comments included. No by-path link is given here, so the hub's
    // serial is the sole source this string could come from.
    EXPECT_EQ(rule.find("0000:00:14.0"), std::string::npos) << rule;
  }
}

TEST(UdevRule, EscapesAsSystemdEscape) {
  // A slash becomes a dash, so a real dash has to become \x2d to stay distinct. A dot is escaped
  // at the start of the name, as in .hidden, but kept inside it, as in Inc._USB; a space becomes
  // \x20.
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
    // Starts empty and is read only if fgets filled it. Without the tool the shell's complaint
    // goes to /dev/null, nothing is read, and the comparison is skipped instead of failing.
    char line[512] = "";
    const bool ran = tool && std::fgets(line, sizeof line, tool);
    // popen can return null, which pclose must not be given.
    if (tool) ::pclose(tool);
    if (ran) {
      // fgets keeps the line break the tool prints, so one is added to our side.
      EXPECT_EQ(systemdEscape(text) + "\n", line) << text << " by systemd-escape";
    }
  }
}

TEST(UdevRule, SameMatchesAndEffectAsTheInstalledExample) {
  const UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
  const std::string rule = serviceRule("/dev/ttyUSB0", view);
  const auto example = ruleTerms(readFile(MSC_EXAMPLE_RULE));
  // Stops the test here if the example could not be read or has gained or lost a line, so that the
  // comparison below has something meaningful to compare with.
  ASSERT_EQ(example.size(), 2u) << "the example has the service line and the FTDI line";
  EXPECT_EQ(ruleTerms(rule), example) << rule;
}

TEST(UdevRule, LatencyLineOnlyForFtdi) {
  UdevView view = parseUdevView(kExampleLink, kFtdiWalk);
  // Replaces the drivers and leaves the serial number in place, which shows that a serial alone
  // does not bring the latency line: the driver has to be ftdi_sio.
  view.drivers = {"pl2303", "usb"};
  const auto lines = ruleTerms(serviceRule("/dev/ttyUSB0", view));
  ASSERT_EQ(lines.size(), 1u);
  // The line that remains is the example's service line unchanged, so the driver has no influence
  // on it.
  EXPECT_EQ(lines[0], ruleTerms(readFile(MSC_EXAMPLE_RULE))[0]);
}

// Every line of a rule is a comment or one of its two rules: nothing a
// value holds can start a line of its own.
void expectOnlyItsOwnLines(const std::string &rule, const std::string &what) {
  // Meant for views that yield both rules, that is an FTDI adapter with a serial number; a rule
  // with one line would fail the count at the end.
  std::istringstream in(rule);
  int rules = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0) continue;
    // rfind from position 0 tests the prefix alone. A blank line fails here too, as it neither
    // starts with # nor with ACTION.
    EXPECT_EQ(line.rfind("ACTION", 0), 0u) << what << ": a line of its own: " << line;
    ++rules;
  }
  EXPECT_EQ(rules, 2) << what << ":\n" << rule;
}

// Values chosen by whoever made the USB device: the adapter's serial number
// and the by-id name udev makes from its vendor, model and serial.
struct HostileValue {
  // The label printed when the case fails.
  const char *name;
  std::string value;
  bool refused;       // as a serial number; a by-id name adds "usb-" before it
  std::string shown;  // as the refusal quotes it
};

// In the quoted form a backslash is doubled and control or non-UTF-8 bytes become \xNN, while
// quotes, glob characters and % stay as they are. For example, A6 followed by a newline is shown
// as A6\x0a. The last four rows are accepted as serial numbers, so their quoted form is left empty
// and goes unread.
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
    // Written straight into the view, past the parser, because a line break inside the walk text
    // would be taken apart as separate lines before udevRule saw it.
    view.serial = c.value;
    const bool refuse = c.refused;
    // Both outcomes are checked in one place: returning a rule fails a case marked refused, and
    // throwing fails a case that is not.
    try {
      const std::string rule = serviceRule("/dev/ttyUSB0", view);
      EXPECT_FALSE(refuse) << c.name << ": made a rule:\n" << rule;
      // The accepted value must stand between the quotes byte for byte, with the assignment right
      // behind it, so silent escaping or trimming would show.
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
    // The serial number from the walk stays A600XXXX, so an accepted name still gives two rule
    // lines, as expectOnlyItsOwnLines requires.
    view.symlinks = {link};
    // The empty value is refused as a serial number but accepted here, since the link is then
    // serial/by-id/usb- and not empty.
    const bool refuse = c.refused && !c.value.empty();  // "usb-" alone is a name
    try {
      const std::string rule = serviceRule("/dev/ttyUSB0", view);
      EXPECT_FALSE(refuse) << c.name << ": made a rule:\n" << rule;
      // Includes the closing quote and the start of the next term, which pins the end of the
      // value; finding the link alone would also pass if something followed it.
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
  // The rule matches by the by-id link, so this name appears just in the comment's command. It is
  // not refused like a serial number but written with its line breaks and escape byte as \x0a and
  // \x1b inside $'...'.
  const std::string rule = serviceRule("/dev/x\nRUN+=\"/bin/sh\"\n\x1b[2J", view);
  expectOnlyItsOwnLines(rule, "device with line breaks");
  EXPECT_NE(rule.find("`mscmouse --udev-rule $'/dev/x\\x0aRUN+=\"/bin/sh\"\\x0a\\x1b[2J'`"),
            std::string::npos)
      << rule;
}

// A USB line without a by-id name (udev without its serial rules), and a
// view with no kernel name at all: nothing stable to match.
TEST(UdevRule, NeitherByIdNameNorBuiltInPortNoRule) {
  // The first view is known to be USB and has a kernel name, ttyUSB0, but a by-path link does not
  // count as a stable name. The second view has no fields filled from udev at all.
  const std::pair<const char *, UdevView> cases[] = {
      {"usb without by-id", parseUdevView("serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
                                          kWalkWithoutTheAdaptersSerial)},
      {"nothing known", parseUdevView("", "")},
  };
  for (const auto &[name, view] : cases) {
    try {
      // The returned text is of no interest: getting past this call is already the failure.
      serviceRule("/dev/ttyUSB0", view);
      ADD_FAILURE() << name << ": a rule for a line udev gives no stable name";
    } catch (const Failure &e) {
      EXPECT_NE(std::string(e.what()).find("/dev/ttyUSB0 has no /dev/serial/by-id name"),
                std::string::npos)
          << name << ": " << e.what();
      // The refusal must also offer a way on without a rule, enabling the service by hand.
      EXPECT_NE(std::string(e.what()).find("systemctl enable --now"), std::string::npos)
          << name << ": " << e.what();
    }
  }
}

// What udevadm info --attribute-walk prints for a built-in 16550A, shortened;
// a 16450 has no receive FIFO, and udevadm leaves out the trigger it cannot read.
const char *const k16550aWalk = R"(
  looking at device '/devices/platform/serial8250/tty/ttyS1':
    KERNEL=="ttyS1"
    SUBSYSTEM=="tty"
    DRIVER==""
    ATTR{close_delay}=="50"
    ATTR{rx_trig_bytes}=="8"
    ATTR{type}=="4"

  looking at parent device '/devices/platform/serial8250':
    KERNELS=="serial8250"
    SUBSYSTEMS=="platform"
    DRIVERS=="serial8250"
)";

const char *const k16450Walk = R"(
  looking at device '/devices/platform/serial8250/tty/ttyS1':
    KERNEL=="ttyS1"
    SUBSYSTEM=="tty"
    DRIVER==""
    ATTR{type}=="2"

  looking at parent device '/devices/platform/serial8250':
    KERNELS=="serial8250"
    SUBSYSTEMS=="platform"
    DRIVERS=="serial8250"
)";

TEST(UdevRule, ParsesABuiltInPortsKernelNameAndReceiveTrigger) {
  const UdevView uart = parseUdevView("serial/by-path/platform-serial8250-port1", k16550aWalk);
  // Taken from KERNEL of the device itself, not from KERNELS of a parent, which reads serial8250
  // here.
  EXPECT_EQ(uart.kernel, "ttyS1");
  // Kept as text, and optional: a walk without the attribute gives no value, which differs from a
  // trigger of 0.
  EXPECT_EQ(uart.rxTrigBytes, "8");
  EXPECT_FALSE(uart.usb);
  const UdevView adapter = parseUdevView(kExampleLink, kFtdiWalk);
  EXPECT_EQ(adapter.kernel, "ttyUSB0");
  EXPECT_EQ(adapter.rxTrigBytes, std::nullopt);
  EXPECT_TRUE(adapter.usb);
  EXPECT_EQ(parseUdevView("", k16450Walk).rxTrigBytes, std::nullopt);
}

using Terms = std::vector<std::set<std::string>>;

// Needs a line of its own because latency_timer sits on the usb-serial parent in the walk, not on
// the tty the first line matches. ATTRS looks up the chain for the serial number, while ATTR with
// a single = writes the attribute.
const std::set<std::string> kLatencyLine = {"ACTION==\"add\"", "SUBSYSTEM==\"usb-serial\"",
                                            "DRIVER==\"ftdi_sio\"", "ATTRS{serial}==\"A600XXXX\"",
                                            "ATTR{latency_timer}=\"1\""};
// Matches the tty by kernel name, since the walk shows rx_trig_bytes on the tty device itself.
const std::set<std::string> kTriggerLine = {"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"",
                                            "KERNEL==\"ttyS1\"", "ATTR{rx_trig_bytes}=\"1\""};
// Spelled out instead of built with systemdEscape, so a mistake in the escaping cannot cancel
// itself out in the comparison.
const std::string kExampleUnit =
    "mscmouse@serial-by\\x2did-usb\\x2dFTDI_FT232R_USB_UART_A600XXXX\\x2dif00\\x2dport0.service";

// One input to parseUdevView and udevRule with the complete list of rule lines expected, so an
// extra line fails as surely as a missing one.
struct PathCase {
  const char *name;
  const char *symlinks;
  const char *walk;
  RulePath path;
  int baud;
  Terms lines;
};

// The trigger line needs four things at once: the x11-module path, a built-in port, a
// rx_trig_bytes attribute and a rate above 1200. With trigger 8 in the walk, 1200 gives one line
// while 2400 and 115200 give two; the 16450 at 2400 gives one. The table uses strings and sets
// defined above it, which are constructed in order of definition, so it must stay below them.
const PathCase kPathCases[] = {
    {"adapter, service",
     kExampleLink.c_str(),
     kFtdiWalk,
     RulePath::Service,
     1200,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "SYMLINK==\"" + kExampleLink + "\"",
       "TAG+=\"uaccess\"", "ENV{ID_MM_DEVICE_IGNORE}=\"1\"", "TAG+=\"systemd\"",
       "ENV{SYSTEMD_WANTS}+=\"" + kExampleUnit + "\""},
      kLatencyLine}},
    {"adapter, x11-module",
     kExampleLink.c_str(),
     kFtdiWalk,
     RulePath::XModule,
     1200,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "SYMLINK==\"" + kExampleLink + "\"",
       "TAG+=\"uaccess\"", "ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
      kLatencyLine}},
    {"adapter, x11-module at 9600: no UART trigger to set",
     kExampleLink.c_str(),
     kFtdiWalk,
     RulePath::XModule,
     9600,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "SYMLINK==\"" + kExampleLink + "\"",
       "TAG+=\"uaccess\"", "ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
      kLatencyLine}},
    {"16550A, service",
     "serial/by-path/platform-serial8250-port1",
     k16550aWalk,
     RulePath::Service,
     1200,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "KERNEL==\"ttyS1\"", "TAG+=\"uaccess\"",
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\"", "TAG+=\"systemd\"",
       "ENV{SYSTEMD_WANTS}+=\"mscmouse@ttyS1.service\""}}},
    {"16550A, x11-module at 1200: the kernel's trigger is 1 already",
     "",
     k16550aWalk,
     RulePath::XModule,
     1200,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "KERNEL==\"ttyS1\"", "TAG+=\"uaccess\"",
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}}},
    {"16550A, x11-module at 2400",
     "",
     k16550aWalk,
     RulePath::XModule,
     2400,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "KERNEL==\"ttyS1\"", "TAG+=\"uaccess\"",
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
      kTriggerLine}},
    {"16550A, x11-module at 115200",
     "",
     k16550aWalk,
     RulePath::XModule,
     115200,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "KERNEL==\"ttyS1\"", "TAG+=\"uaccess\"",
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\""},
      kTriggerLine}},
    {"16450 at 2400: no receive FIFO",
     "",
     k16450Walk,
     RulePath::XModule,
     2400,
     {{"ACTION!=\"remove\"", "SUBSYSTEM==\"tty\"", "KERNEL==\"ttyS1\"", "TAG+=\"uaccess\"",
       "ENV{ID_MM_DEVICE_IGNORE}=\"1\""}}},
};

TEST(UdevRule, EachPathItsOwnRule) {
  for (const PathCase &c : kPathCases) {
    const std::string rule =
        udevRule("/dev/ttyX", parseUdevView(c.symlinks, c.walk), c.path, c.baud);
    // The made-up device name does not affect the result, as it goes into the comment that
    // ruleTerms drops.
    EXPECT_EQ(ruleTerms(rule), c.lines) << c.name << ":\n" << rule;
  }
}

// The comment says which path and how to install it: a built-in port is
// never plugged in again, so udev is told to look at it once more.
TEST(UdevRule, TheCommentNamesThePathAndTheCommand) {
  // The first command leaves out the path and the rate because service and 1200 are what a plain
  // --udev-rule means; the second has to spell out both to reproduce its rule.
  const struct {
    const char *name;
    const char *walk;
    RulePath path;
    int baud;
    std::vector<std::string> said;
  } cases[] = {
      {"adapter, service",
       kFtdiWalk,
       RulePath::Service,
       1200,
       {"# The mscmouse service for the USB-serial adapter "
        "usb-FTDI_FT232R_USB_UART_A600XXXX-if00-port0, from `mscmouse --udev-rule /dev/ttyX`.",
        "#   sudo udevadm control --reload, and plug the adapter in again."}},
      {"16550A, x11-module",
       k16550aWalk,
       RulePath::XModule,
       2400,
       {"# Access and line settings for the serial port ttyS1, read by the X server's mscmouse "
        "input module (no service), from `mscmouse --udev-rule --for x11-module --baud 2400 "
        "/dev/ttyX`.",
        "#   sudo udevadm control --reload && sudo udevadm trigger --action=add "
        "/sys/class/tty/ttyS1"}},
  };
  for (const auto &c : cases) {
    // Compares the pointers, not the text, which works because the case holds the very constant
    // kFtdiWalk. The built-in port gets no link and is matched by its kernel name.
    const std::string link = c.walk == kFtdiWalk ? kExampleLink : "";
    const std::string rule = udevRule("/dev/ttyX", parseUdevView(link, c.walk), c.path, c.baud);
    // The added line break means the expected text must reach the end of its line, so trailing
    // extras are caught.
    for (const std::string &line : c.said)
      EXPECT_NE(rule.find(line + "\n"), std::string::npos) << c.name << ": no line\n"
                                                           << line << "\nin:\n"
                                                           << rule;
  }
}

TEST(UdevRule, AHostileKernelNameIsRefused) {
  UdevView view = parseUdevView("", k16550aWalk);
  // Set after parsing; in a KERNEL match the star would be a pattern, not a character.
  view.kernel = "ttyS*";
  try {
    serviceRule("/dev/ttyS1", view);
    FAIL() << "a rule that matches every ttyS";
  } catch (const Failure &e) {
    // The message says which value was at fault, here the kernel name instead of the serial number
    // or the by-id name.
    EXPECT_NE(std::string(e.what()).find("the port's kernel name \"ttyS*\" holds"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace mscmouse
