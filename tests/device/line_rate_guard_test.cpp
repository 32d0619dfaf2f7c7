// SPDX-License-Identifier: MIT
// What a line's rate can carry: a mouse's pace and a stalled reader's
// backlog are taken, a flood is dropped from its first byte beyond the slack
// until the line calms down.
#include "line_rate_guard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mscmouse {
namespace {

struct Read {
  std::size_t size;
  double at;  // seconds
};

std::string verdicts(int baud, const std::vector<Read> &reads) {
  LineRateGuard guard(baud);
  std::string said;
  for (const Read &read : reads) {
    switch (guard.admit(read.size, read.at)) {
      case LineRateGuard::Verdict::Take:
        said += 'T';
        break;
      case LineRateGuard::Verdict::FloodStarts:
        said += 'F';
        break;
      case LineRateGuard::Verdict::Drop:
        said += 'D';
        break;
    }
  }
  return said;
}

std::vector<Read> every(double seconds, std::size_t size, int count, double from = 0) {
  std::vector<Read> reads;
  for (int i = 0; i < count; ++i) reads.push_back({size, from + i * seconds});
  return reads;
}

std::vector<Read> operator+(std::vector<Read> a, const std::vector<Read> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// At 1200 baud a line carries 109 bytes a second; the guard earns back 218
// a second, holds 2048 at most and calls a flood over once it has earned
// back 44.
TEST(LineRateGuard, TakesWhatTheLineCarriesAndDropsAFloodUntilItCalms) {
  const struct {
    const char *name;
    int baud;
    std::vector<Read> reads;
    const char *verdicts;
  } cases[] = {
      {"a mouse's pace, a packet every 46 ms", 1200, every(0.046, 5, 8), "TTTTTTTT"},
      {"the backlog of a reader held up for seconds", 1200, {{2000, 0}}, "T"},
      {"beyond the slack: the flood starts once, then drops",
       1200,
       {{2048, 0}, {100, 0.01}, {100, 0.02}},
       "TFD"},
      {"taken again once the line was quiet for a while",
       1200,
       {{3000, 0}, {5, 0.1}, {5, 0.5}, {5, 0.55}},
       "FDTT"},
      {"500 bytes a second after a flood: it never calms", 1200,
       std::vector<Read>{{3000, 0}} + every(0.1, 50, 5, 0.1), "FDDDDD"},
      {"a faster line holds more", 9600, {{3400, 0}, {200, 0.01}}, "TF"},
  };
  for (const auto &c : cases) EXPECT_EQ(verdicts(c.baud, c.reads), c.verdicts) << c.name;
}

TEST(LineRateGuard, SaysWhatTheLineCarries) {
  // 8N2: eleven bits a byte.
  EXPECT_NEAR(LineRateGuard(1200).bytesPerSecond(), 109.09, 0.01);
  EXPECT_NEAR(LineRateGuard(9600).bytesPerSecond(), 872.73, 0.01);
}

}  // namespace
}  // namespace mscmouse
