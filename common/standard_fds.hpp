// SPDX-License-Identifier: MIT
// The three standard descriptors, made sure to be open. A program started
// with one of them closed would otherwise hand that number to the next
// descriptor it opens (a pipe, a pseudo-terminal), and its messages or
// output would land there.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mscmouse {

// Opens /dev/null on each of fds 0, 1 and 2 that is closed. Returns a mask
// of those that were closed: bit 0 for standard input, 1 for standard
// output, 2 for standard error. Standard output is opened read-only, so
// that writing events there still fails as on a closed descriptor and the
// program can say so, rather than dropping them unseen.
inline unsigned openNullOnClosedStandardFds() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    // The lowest free number is fd itself, as the ones below it are open.
    const int opened = ::open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    if (opened != fd && opened >= 0) ::close(opened);
  }
  return closed;
}

}  // namespace mscmouse
