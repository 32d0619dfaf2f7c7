// SPDX-License-Identifier: MIT
// Delays between attempts to get a lost device or output back: short at
// first, so a replugged adapter is found quickly, then capped.
#pragma once

#include <algorithm>

namespace mscmouse {

class Backoff {
 public:
  static constexpr double kFirst = 0.1;  // seconds
  static constexpr double kLongest = 2.0;

  // The delay before the next attempt; each call doubles it up to kLongest.
  double next() {
    const double delay = delay_;
    delay_ = std::min(delay_ * 2, kLongest);
    return delay;
  }
  void reset() { delay_ = kFirst; }

 private:
  double delay_ = kFirst;
};

}  // namespace mscmouse
