// SPDX-License-Identifier: MIT
// What the file system and sysfs say about a device path, and whether this
// user may open it. Reads only; never opens the line for long.
#pragma once

#include <string>

#include "diagnosis.hpp"

namespace mscmouse {

PathFacts examinePath(const std::string &path);

AccessFacts examineAccess(const std::string &path);

}  // namespace mscmouse
