// SPDX-License-Identifier: MIT
// Seconds since the program started, on the monotonic clock.
#pragma once

#include <chrono>

namespace mscmouse {

class RunClock {
 public:
  double now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Milliseconds for poll() until the given time on clock, never negative;
// far-away times wait a day at a time rather than overflow an int.
inline int pollTimeoutUntil(const RunClock &clock, double seconds) {
  constexpr double kLongestMs = 86'400'000;
  const double left = (seconds - clock.now()) * 1000;
  if (!(left > 0)) return 0;
  return left >= kLongestMs ? static_cast<int>(kLongestMs) : static_cast<int>(left) + 1;
}

}  // namespace mscmouse
