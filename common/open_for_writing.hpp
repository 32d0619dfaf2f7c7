// SPDX-License-Identifier: MIT
// Opens a file to write to without hanging on a FIFO that has no reader yet:
// it waits for one saying so, and gives way to a stop.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "unique_fd.hpp"

namespace mscmouse {

struct OpenedFile {
  UniqueFd fd;           // open, in blocking mode; empty when not
  int error = 0;         // errno of the open that failed
  bool stopped = false;  // a stop came while it waited for a reader
};

// Opens path for writing, creating or emptying a regular file. A plain open
// of a FIFO would block, deaf to everything, until a reader came: here
// waiting() is called once and the open is tried again every 50 ms until a
// reader comes or stopRequested() says to give up.
template <typename Waiting, typename StopRequested>
OpenedFile openForWriting(const std::string &path, Waiting waiting, StopRequested stopRequested) {
  OpenedFile out;
  bool said = false;
  while (true) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      out.fd.reset(fd);
      // Only the open was not to wait; writes wait for room as they always do.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        out.error = errno;
        out.fd.reset();
      }
      return out;
    }
    const int error = errno;
    // ENXIO is also a device node with no device behind it.
    struct stat identity {};
    const bool fifoWithoutReader =
        error == ENXIO && ::stat(path.c_str(), &identity) == 0 && S_ISFIFO(identity.st_mode);
    if (!fifoWithoutReader && error != EINTR) {
      out.error = error;
      return out;
    }
    if (fifoWithoutReader && !said) {
      waiting();
      said = true;
    }
    for (int slice = 0; slice < 5; ++slice) {
      if (stopRequested()) {
        out.stopped = true;
        return out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace mscmouse
