// SPDX-License-Identifier: MIT
// What a path names, as the diagnosis and the hints word it: where its links
// lead, its last component, and the first line of a small file such as a
// sysfs attribute or /proc/PID/comm.
#pragma once

#include <optional>
#include <string>

namespace mscmouse {

// path with every link resolved; path itself when it cannot be resolved.
std::string realPath(const std::string &path);

// What follows the last '/', or all of path when it has none.
std::string baseName(const std::string &path);

// Without its newline; nothing when the file cannot be read or is empty.
std::optional<std::string> firstLine(const std::string &file);

}  // namespace mscmouse
