// SPDX-License-Identifier: MIT
// Parses udevadm's view of a serial line and writes its udev rule for one path.
#include "udev_rule.hpp"

#include <cstdio>
#include <sstream>

#include "failure.hpp"
#include "outside_text.hpp"
#include "udev_value.hpp"

namespace mscmouse {
namespace {

const std::string kById = "serial/by-id/";

bool startsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The value of a line such as `    ATTRS{serial}=="A600XXXX"` for key.
std::optional<std::string> valueOf(const std::string &line, const std::string &key) {
  const std::string::size_type start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, key.size() + 3, key + "==\"") != 0)
    return std::nullopt;
  const std::string::size_type open = start + key.size() + 3;
  const std::string::size_type close = line.rfind('"');
  if (close == std::string::npos || close < open) return std::nullopt;
  return line.substr(open, close - open);
}

// value as it may go between a rule's quotes, or a Failure naming it: the
// text comes from the device itself (its serial number, udev's name for it).
// A copy: a reference back would dangle when a caller passes a temporary.
std::string ruleValue(const std::string &device, const std::string &what,
                      const std::string &value) {
  if (!udevMatchesLiterally(value))
    throw Failure("cannot write a udev rule for " + terminalSafe(device) + ": " + what + " \"" +
                  terminalSafe(value) +
                  "\" holds characters that a rule cannot match as they are (only letters, "
                  "digits, spaces and # + - . : = @ _ / are safe). Write the rule by hand from "
                  "the example 70-mscmouse.rules that comes with mscmouse.");
  return value;
}

// The rule's opening lines: what it is for, the command line that wrote it
// (escaped, so that it cannot end the comment) and how to put it in place;
// a built-in port, named by its kernel name, is never plugged in again.
std::string headerComment(const std::string &device, const std::string &what, RulePath path,
                          int baud, const std::optional<std::string> &builtInPort) {
  const bool service = path == RulePath::Service;
  std::string text = service ? "# The mscmouse service for " + what
                             : "# Access and line settings for " + what +
                                   ", read by the X server's mscmouse input module (no service)";
  text += ", from `mscmouse --udev-rule";
  if (!service) text += std::string(" --for ") + rulePathRow(path).name;
  if (baud != 1200) text += " --baud " + std::to_string(baud);
  text += " " + shellWord(device) +
          "`.\n# Install: put it in /etc/udev/rules.d/70-mscmouse.rules, then\n";
  if (builtInPort)
    return text +
           "#   sudo udevadm control --reload && sudo udevadm trigger --action=add "
           "/sys/class/tty/" +
           *builtInPort + "\n";
  return text + "#   sudo udevadm control --reload, and plug the adapter in again.\n";
}

}  // namespace

UdevView parseUdevView(const std::string &symlinks, const std::string &attributeWalk) {
  UdevView view;
  std::istringstream links(symlinks);
  for (std::string link; links >> link;) view.symlinks.push_back(link);
  // The serial number is the nearest USB device's (the first block with an
  // idVendor) or none: udevadm leaves out a value it cannot print, and the
  // next serial up the chain is a hub's or the host controller's, which
  // every adapter behind it shares.
  std::istringstream walk(attributeWalk);
  bool usbDeviceSeen = false, inUsbDevice = false, blockHasSerial = false;
  std::string blockSerial;
  const auto endBlock = [&] {
    if (inUsbDevice && !usbDeviceSeen && blockHasSerial) view.serial = blockSerial;
    usbDeviceSeen = usbDeviceSeen || inUsbDevice;
    inUsbDevice = blockHasSerial = false;
  };
  for (std::string line; std::getline(walk, line);) {
    if (line.find("looking at ") != std::string::npos) endBlock();
    if (const auto serial = valueOf(line, "ATTRS{serial}")) {
      blockSerial = *serial;
      blockHasSerial = true;
    }
    if (valueOf(line, "ATTRS{idVendor}")) inUsbDevice = true;
    if (const auto driver = valueOf(line, "DRIVERS"); driver && !driver->empty())
      view.drivers.push_back(*driver);
    // The line's own block says KERNEL and ATTR; its parents', KERNELS and ATTRS.
    if (const auto kernel = valueOf(line, "KERNEL"); kernel && !view.kernel) view.kernel = kernel;
    if (const auto trigger = valueOf(line, "ATTR{rx_trig_bytes}")) view.rxTrigBytes = trigger;
  }
  endBlock();
  view.usb = usbDeviceSeen;
  return view;
}

std::string systemdEscape(const std::string &text) {
  std::string escaped;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '/') {
      escaped += '-';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ':' || c == '_' || (c == '.' && i > 0)) {
      escaped += static_cast<char>(c);
    } else {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      escaped += code;
    }
  }
  return escaped;
}

const RulePathRow &rulePathRow(RulePath path) {
  for (const RulePathRow &row : kRulePaths)
    if (row.path == path) return row;
  return kRulePaths[0];
}

std::string udevRule(const std::string &device, const UdevView &view, RulePath path, int baud) {
  std::string byId;
  for (const std::string &link : view.symlinks)
    if (startsWith(link, kById)) byId = link;
  // A built-in port has no by-id name; its kernel name is as stable.
  const bool builtIn = byId.empty() && !view.usb && view.kernel;
  if (byId.empty() && !builtIn)
    throw Failure(terminalSafe(device) +
                  " has no /dev/serial/by-id name in udev, so no rule can pick it out (only "
                  "USB adapters have one, and built-in ports go by their kernel name). Give "
                  "the adapter's name as ls -l /dev/serial/by-id/ shows it, or start the "
                  "service by the port's name: sudo systemctl enable --now mscmouse@ttyS0 "
                  "(with your port).");
  const std::string match =
      builtIn ? "KERNEL==\"" + ruleValue(device, "the port's kernel name", *view.kernel) + "\""
              : "SYMLINK==\"" + ruleValue(device, "udev's name for the adapter", byId) + "\"";
  const std::string what = builtIn ? "the serial port " + *view.kernel
                                   : "the USB-serial adapter " + byId.substr(kById.size());
  const bool service = path == RulePath::Service;
  std::string rule =
      headerComment(device, what, path, baud,
                    builtIn ? std::optional<std::string>(*view.kernel) : std::nullopt) +
      "# A modem manager that probes the line would write to the mouse and hold "
      "it.\n"
      "ACTION!=\"remove\", SUBSYSTEM==\"tty\", " +
      match + ", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  if (service)
    rule += ", TAG+=\"systemd\", ENV{SYSTEMD_WANTS}+=\"mscmouse@" +
            systemdEscape(builtIn ? *view.kernel : byId) + ".service\"";
  rule += "\n";
  if (view.rxTrigBytes && baud >= kLowestRateWithFifoDelay) {
    rule += "# At " + std::to_string(baud) +
            " baud the kernel leaves the UART's receive trigger at 8 bytes, so each\n"
            "# five-byte packet waits four character times for its time-out; 1 hands every "
            "byte over.\n"
            "ACTION!=\"remove\", SUBSYSTEM==\"tty\", " +
            match + ", ATTR{rx_trig_bytes}=\"1\"\n";
  }
  bool ftdi = false;
  for (const std::string &driver : view.drivers) ftdi = ftdi || driver == "ftdi_sio";
  if (!builtIn && ftdi && view.serial) {
    rule +=
        "# FTDI adapters hold received bytes for up to 16 ms by default; 1 ms delivers each\n"
        "# packet as it arrives.\n"
        "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTRS{serial}==\"" +
        ruleValue(device, "the adapter's serial number", *view.serial) +
        "\", ATTR{latency_timer}=\"1\"\n";
  }
  return rule;
}

}  // namespace mscmouse
