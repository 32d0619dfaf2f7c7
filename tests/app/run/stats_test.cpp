// SPDX-License-Identifier: MIT
// --stats: the bytes counted as skipped and the sentences printed.
#include "stats.hpp"

#include <gtest/gtest.h>

namespace mscmouse {
namespace {

// A packet counts as five bytes: 57 read, less 10 * 5 in packets and 3 still pending, leaves 4
// skipped. Without taking off the pending bytes, the start of an unfinished packet would count as
// noise.
TEST(Stats, SkippedBytesAreThoseInNoPacketAndNotPending) {
  Stats stats;
  stats.bytesRead = 57;
  stats.packets = 10;
  stats.pendingBytes = 3;
  EXPECT_EQ(stats.skippedBytes(), 4u);
  EXPECT_NE(formatStats(stats, "/dev/ttyS0")
                .find("stats for /dev/ttyS0: 57 bytes read, 10 packets, 4 bytes skipped"),
            std::string::npos);
}

// Each counter has its own sentence and zero keeps it out. Ten packets account for all 50 bytes,
// so nothing is skipped in these rows.
TEST(Stats, SaysWhatWasNotDeliveredOnlyWhenThereWasSome) {
  const struct {
    std::uint64_t dropped, afterLimit, afterStop;
    const char *said;
  } cases[] = {{0, 0, 0, nullptr},
               {4, 0, 0, "4 events were dropped while the output was away"},
               {0, 7, 0, "7 events came after the --count limit and were not delivered"},
               {2, 3, 0, "3 events came after the --count limit"},
               {0, 0, 6, "6 events of the last read came after the stop and were not delivered"}};
  for (const auto &c : cases) {
    Stats stats;
    stats.packets = 10;
    stats.bytesRead = 50;
    stats.eventsDropped = c.dropped;
    stats.eventsAfterLimit = c.afterLimit;
    stats.eventsAfterStop = c.afterStop;
    const std::string text = formatStats(stats, "x");
    // With all three counters at zero the word "events" may not occur anywhere, so using it in
    // another sentence of the report would fail this row.
    if (c.said)
      EXPECT_NE(text.find(c.said), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("events"), std::string::npos) << text;
  }
}

// The hint needs strictly more than half skipped: 10 packets leave 50 of 100 bytes and no hint, 9
// leave 55 and give one. Fifteen bytes, all skipped, are still too few.
TEST(Stats, HintsAtTheBaudRateOnlyWhenMostBytesWereSkipped) {
  const struct {
    std::uint64_t read, packets;
    bool hint;
  } cases[] = {{100, 10, false},  // half skipped
               {100, 9, true},    // more than half
               {15, 0, false},    // too few bytes to tell
               {1000, 0, true},
               {0, 0, false}};
  for (const auto &c : cases) {
    Stats stats;
    stats.bytesRead = c.read;
    stats.packets = c.packets;
    const bool hinted = formatStats(stats, "x").find("--baud") != std::string::npos;
    EXPECT_EQ(hinted, c.hint) << c.read << " bytes, " << c.packets << " packets";
  }
}

}  // namespace
}  // namespace mscmouse
