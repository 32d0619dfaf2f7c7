// SPDX-License-Identifier: MIT
// Tells whether a path names the terminal mscmouse was started from.
#include "controlling_terminal.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace mscmouse {
namespace {

// The device number of the controlling terminal, from the tty_nr field of
// /proc/self/stat; 0 when there is none.
dev_t controllingTerminal() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  // The command name in parentheses may hold blanks; the fields after it
  // are state, ppid, pgrp, session and tty_nr.
  const std::string::size_type end = line.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(line.substr(end + 1));
  std::string state;
  long ppid = 0, group = 0, session = 0;
  unsigned long tty = 0;
  if (!(fields >> state >> ppid >> group >> session >> tty)) return 0;
  // The kernel's 32-bit encoding is the low half of makedev's; a minor
  // that sets bit 31 prints negative, so only those 32 bits are kept.
  return static_cast<dev_t>(tty & 0xffffffffUL);
}

}  // namespace

bool isControllingTerminal(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  if (info.st_rdev == makedev(5, 0)) return true;  // /dev/tty, whatever it is named
  const dev_t own = controllingTerminal();
  return own != 0 && info.st_rdev == own;
}

}  // namespace mscmouse
