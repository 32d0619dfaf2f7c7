// What to do when a device node refuses to open with "Permission denied",
// worded for that node: joining its group helps only where the group may
// open it, and a root:root 0600 node needs root or a udev rule instead.
#pragma once

#include <string>

namespace mscmouse {

// One or two sentences for path. group is the group a udev rule would give
// the node ("dialout" for a serial port, "input" for /dev/uinput).
std::string accessHint(const std::string &path, const std::string &group);

}  // namespace mscmouse
