// SPDX-License-Identifier: MIT
// Refuses a --record that names the very source being read.
#include "record_check.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

namespace mscmouse {
namespace {

// Names do not tell: a link, a hard link, another node of the same device.
bool sameFile(const std::string &a, const std::string &b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
  const bool devices = (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) ||
                       (S_ISBLK(first.st_mode) && S_ISBLK(second.st_mode));
  return devices && first.st_rdev == second.st_rdev;
}

}  // namespace

void refuseRecordingOnto(const RunOptions &options, const std::string &source,
                         const std::string &refusal) {
  if (!options.record.empty() && sameFile(options.record, source))
    throw CLI::ValidationError(refusal);
}

}  // namespace mscmouse
