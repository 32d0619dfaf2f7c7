// SPDX-License-Identifier: MIT
// The udev rule for one serial line and the path that reads its mouse (the
// service, or the X server's input module), made from udev's own view of
// the line so that nothing is left to edit by hand. Pure: the view comes
// from udevadm's output, parsed here too.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mscmouse {

struct UdevView {
  std::vector<std::string> symlinks;  // below /dev: "serial/by-id/usb-FTDI_..."
  std::optional<std::string> kernel;  // the line's own KERNEL: "ttyS1"
  std::optional<std::string> serial;  // ATTRS{serial} of the nearest USB device, if it has one
  std::vector<std::string> drivers;   // DRIVERS up the chain: "ftdi_sio", "usb", ...
  bool usb = false;                   // a USB device is up the chain
  // The line's ATTR{rx_trig_bytes}: only a UART with a receive FIFO whose
  // trigger can be set (a 16550A and its kin) has one udev can read.
  std::optional<std::string> rxTrigBytes;
};

// From `udevadm info --query=symlink` and `udevadm info --attribute-walk`.
UdevView parseUdevView(const std::string &symlinks, const std::string &attributeWalk);

// What `systemd-escape` prints for text: "/" becomes "-", and every byte
// but letters, digits, ":", "_" and a "." that does not lead becomes \xNN.
std::string systemdEscape(const std::string &text);

// Who reads the mouse on the line the rule is for.
enum class RulePath { Service, XModule };

struct RulePathRow {
  RulePath path;
  const char *name;  // as --for takes it
  const char *help;
};

// The paths, in --help's order, the default first.
inline constexpr RulePathRow kRulePaths[] = {
    {RulePath::Service, "service",
     "start the mscmouse service (a virtual mouse for every desktop and the console)"},
    {RulePath::XModule, "x11-module",
     "access and line settings only, for the X server's mscmouse input module; no service"},
};

const RulePathRow &rulePathRow(RulePath path);

// Below this rate the kernel sets a 16550A's receive trigger to one byte
// itself; from it on it leaves the trigger at 8, and a five-byte packet
// waits for the UART's time-out of four character times.
constexpr int kLowestRateWithFifoDelay = 2400;

// The rule for device on path at the line's baud, or a Failure saying why
// there can be none (neither a /dev/serial/by-id name, which USB adapters
// have, nor a built-in port) and what to do instead.
std::string udevRule(const std::string &device, const UdevView &view, RulePath path, int baud);

}  // namespace mscmouse
