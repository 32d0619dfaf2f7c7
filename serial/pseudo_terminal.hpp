// SPDX-License-Identifier: MIT
// Whether a device node is the far side of a pseudo-terminal (/dev/pts/N),
// which comes and goes with whoever opened it and has no udev rule of its own.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace mscmouse {

// Character devices 136 to 143 are the Unix 98 pty slaves.
inline bool isPseudoTerminal(const struct stat &node) {
  const unsigned int number = major(node.st_rdev);
  return S_ISCHR(node.st_mode) && number >= 136 && number <= 143;
}

}  // namespace mscmouse
