// SPDX-License-Identifier: MIT
// The run clock's poll timeouts at and past their edges.
#include "run_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mscmouse {
namespace {

TEST(RunClock, PollTimeoutsAreClampedNeverOverflowed) {
  const RunClock clock;
  const struct {
    double seconds;
    int atLeast, atMost;
  } cases[] = {{-5, 0, 0},
               {0, 0, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0, 0},
               {3600, 3'599'000, 3'600'001},
               // A capture time of 10^9 s, and beyond: a day at a time.
               {1e9, 86'400'000, 86'400'000},
               {1e300, 86'400'000, 86'400'000},
               {std::numeric_limits<double>::infinity(), 86'400'000, 86'400'000}};
  for (const auto &c : cases) {
    const int timeout = pollTimeoutUntil(clock, c.seconds);
    EXPECT_GE(timeout, c.atLeast) << c.seconds << " s";
    EXPECT_LE(timeout, c.atMost) << c.seconds << " s";
  }
}

}  // namespace
}  // namespace mscmouse
