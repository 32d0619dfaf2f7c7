// SPDX-License-Identifier: MIT
// udev's view of a device, read by running udevadm.
#pragma once

#include <string>

#include "udev_rule.hpp"

namespace mscmouse {

// Throws a Failure naming the device when udevadm cannot be run or does not
// know it.
UdevView readUdevView(const std::string &device);

}  // namespace mscmouse
