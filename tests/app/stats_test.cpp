/*
 * Fills in Stats counters by hand and checks the skipped-byte count worked out from them, then
 * searches the text of formatStats for the summary line and for the --baud hint.
 */
#include "stats.hpp"

#include <gtest/gtest.h>

namespace mscmouse {
namespace {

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

// At five bytes a packet, 100 bytes with 10 packets is exactly half skipped and stays silent; 9
// packets leave 55 skipped and bring the hint.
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
