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

// Milliseconds for poll() until the given time on clock, never negative.
inline int pollTimeoutUntil(const RunClock &clock, double seconds) {
  const double left = seconds - clock.now();
  return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

}  // namespace mscmouse
