// SPDX-License-Identifier: MIT
// The sections' open lines, by device number: two paths (a symlink and its
// target) may name the same line.
#include "open_sections.hpp"

#include <sys/stat.h>

#include <map>

namespace mscmouse::open_sections {
namespace {

struct Open {
  std::string section;
  dev_t device;
};

std::map<const void *, Open> &table() {
  static std::map<const void *, Open> open;
  return open;
}

}  // namespace

void claim(const void *owner, const std::string &section, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0) table()[owner] = {section, info.st_rdev};
}

void release(const void *owner) { table().erase(owner); }

std::optional<std::string> holderOf(const std::string &path, const void *owner) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
  for (const auto &[other, open] : table())
    if (other != owner && open.device == info.st_rdev) return open.section;
  return std::nullopt;
}

}  // namespace mscmouse::open_sections
