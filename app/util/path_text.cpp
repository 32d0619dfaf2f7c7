// SPDX-License-Identifier: MIT
#include "path_text.hpp"

#include <stdlib.h>

#include <fstream>

namespace mscmouse {

std::string realPath(const std::string &path) {
  // With a null buffer realpath allocates the result itself, so it is copied and then freed here.
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string text(resolved);
  ::free(resolved);
  return text;
}

// Without a '/' rfind gives npos, and npos + 1 wraps to 0: all of path is kept.
std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::optional<std::string> firstLine(const std::string &file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace mscmouse
