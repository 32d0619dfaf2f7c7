// SPDX-License-Identifier: MIT
// Writes a byte stream at the pace a serial line would carry it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace mscmouse::sim {

struct Pacing {
  int baud = 1200;
  double speed = 1.0;  // multiples of the line rate
  bool fast = false;   // no pacing at all
};

enum class WriteEnd { Done, Stopped, ReaderGone };

// Writes bytes to fd, each byte when the line would start carrying
// it. Returns early when stop becomes true or the reader hangs up (EIO,
// EPIPE, POLLHUP). Throws std::system_error on other write errors and when
// fd is not open.
WriteEnd writePaced(int fd, const std::vector<std::uint8_t> &bytes, const Pacing &pacing,
                    const std::atomic<bool> &stop);

}  // namespace mscmouse::sim
