// SPDX-License-Identifier: MIT
// What a path names, as the diagnosis and the hints word it: where its links
// lead, its last component, and the first line of a small file such as a
// sysfs attribute or /proc/PID/comm.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

namespace mscmouse {

// path with every link resolved; path itself when it cannot be resolved.
inline std::string realPath(const std::string &path) {
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string text(resolved);
  ::free(resolved);
  return text;
}

// What follows the last '/', or all of path when it has none.
inline std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// Without its newline; nothing when the file cannot be read or is empty.
inline std::optional<std::string> readFirstLine(const std::string &file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace mscmouse
