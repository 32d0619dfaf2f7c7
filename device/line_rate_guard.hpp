// SPDX-License-Identifier: MIT
// What a serial line can carry at its rate. 8N2 frames a byte in 11 bits, so
// a line at baud delivers at most baud / 11 bytes a second; a stream beyond
// that (a pty, a USB adapter that ignores the rate, a broken one) is not a
// mouse, and a host that must stay responsive drops it.
#pragma once

#include <cstddef>

namespace mscmouse {

class LineRateGuard {
 public:
  enum class Verdict {
    Take,         // within what the line carries: to the driver
    FloodStarts,  // the first bytes beyond it: dropped, and said once
    Drop,         // more of the same flood: dropped
  };

  explicit LineRateGuard(int baud);

  // For size bytes read at now (seconds on a steady clock).
  Verdict admit(std::size_t size, double now);
  // What the line carries, in bytes a second.
  double bytesPerSecond() const { return carried_; }

 private:
  double carried_;
  double refill_;    // bytes a second earned back: what the line carries, with slack
  double capacity_;  // bytes a stalled reader may find waiting at once
  double calm_;      // earned back after a flood before bytes are taken again
  double tokens_;
  double last_ = -1;
  bool flooding_ = false;
};

}  // namespace mscmouse
