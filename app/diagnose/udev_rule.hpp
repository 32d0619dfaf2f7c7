// SPDX-License-Identifier: MIT
// The udev rule that starts the mscmouse service for one USB-serial adapter,
// made from udev's own view of it so that nothing is left to edit by hand.
// Pure: the view comes from udevadm's output, parsed here too.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mscmouse {

struct UdevView {
  std::vector<std::string> symlinks;  // below /dev: "serial/by-id/usb-FTDI_..."
  std::optional<std::string> serial;  // ATTRS{serial} of the nearest USB device, if it has one
  std::vector<std::string> drivers;   // DRIVERS up the chain: "ftdi_sio", "usb", ...
};

// From `udevadm info --query=symlink` and `udevadm info --attribute-walk`.
UdevView parseUdevView(const std::string &symlinks, const std::string &attributeWalk);

// What `systemd-escape` prints for text: "/" becomes "-", and every byte
// but letters, digits, ":", "_" and a "." that does not lead becomes \xNN.
std::string systemdEscape(const std::string &text);

// The rule for device, or a Failure saying why there can be none (no
// /dev/serial/by-id name: not a USB adapter) and what to do instead.
std::string udevRule(const std::string &device, const UdevView &view);

}  // namespace mscmouse
