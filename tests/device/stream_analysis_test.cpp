// SPDX-License-Identifier: MIT
// The one scorer of a line's bytes: framing scores, the signs of a
// Microsoft mouse and the best rate, on byte streams written out by hand.
#include "stream_analysis.hpp"

#include <gtest/gtest.h>

#include "byte_streams.hpp"

namespace mscmouse {
namespace {

struct FramingCase {
  const char *name;
  ByteStream bytes;
  std::size_t packets, skipped, resyncs;
  bool framesWell;
};

TEST(StreamAnalysis, FramingScoresMouseSystemsStreams) {
  const ByteStream packet = {0x87, 0x02, 0xfe, 0x01, 0xff};
  ByteStream glitch = repeat(packet, 4);
  glitch.insert(glitch.begin() + 10, {0x11, 0x22});
  ByteStream noisy = repeat(packet, 4);
  noisy.insert(noisy.begin() + 15, {0x11, 0x22, 0x33});
  noisy.insert(noisy.begin() + 5, {0x11, 0x22, 0x33});
  const FramingCase cases[] = {
      {"clean packets", repeat(packet, 6), 6, 0, 0, true},
      {"a packet's tail first",
       [&] {
         ByteStream b = {0xfe, 0x01, 0xff};
         auto more = repeat(packet, 5);
         b.insert(b.end(), more.begin(), more.end());
         return b;
       }(),
       5, 3, 0, true},
      {"two stray bytes in the middle", glitch, 4, 2, 1, true},
      {"stray bytes between most packets", noisy, 4, 6, 2, false},
      // What a line read eight times too fast gives: headers of 0x80 and
      // moves of 0 and -128, which never vouch for each other.
      {"runs of zeros read too fast", repeat({0x80, 0x00, 0x80, 0x00, 0x00}, 8), 8, 0, 0, false},
      {"noise without headers", repeat({0x11, 0x7f, 0xf8, 0x00}, 10), 0, 36, 1, false},
      {"too short to say", repeat(packet, 2), 2, 0, 0, false},
  };
  for (const FramingCase &c : cases) {
    const Framing framing = frameMouseSystems(c.bytes);
    EXPECT_EQ(framing.packets, c.packets) << c.name;
    EXPECT_EQ(framing.skipped, c.skipped) << c.name;
    EXPECT_EQ(framing.resyncs, c.resyncs) << c.name;
    EXPECT_EQ(framesWell(framing), c.framesWell) << c.name << ", score " << framing.score();
  }
}

TEST(StreamAnalysis, ButtonsAndMotionRange) {
  // Left held, then released with the middle pressed; moves +3 and -5 on x.
  const ByteStream bytes = {0x83, 0x01, 0x02, 0x02, 0x02, 0x85, 0xfd, 0x00,
                            0xfe, 0x00, 0x87, 0x00, 0x00, 0x00, 0x00};
  const Framing framing = frameMouseSystems(bytes);
  EXPECT_EQ(framing.buttonsChanged, 1u | 4u);
  EXPECT_EQ(framing.minDx, -5);
  EXPECT_EQ(framing.maxDx, 3);
  EXPECT_EQ(framing.minDy, -4);  // up 4 is -4 downward
  EXPECT_EQ(framing.maxDy, 0);
}

struct MicrosoftCase {
  const char *name;
  ByteStream bytes;
  bool microsoft;
};

TEST(StreamAnalysis, MicrosoftSignsAtItsRate) {
  const MicrosoftCase cases[] = {
      {"identification first", {0x00, 0xcd, 0x12}, true},
      {"framing errors and high bits", repeat({0x00, 0x00, 0xa4, 0x00, 0x95, 0x3d, 0x00, 0xd7}, 3),
       true},
      {"mostly 7-bit bytes", repeat({0x12, 0x34, 0x56, 0x00, 0x9e}, 4), false},
      {"high bits but no framing error", repeat({0x87, 0x92, 0xa3}, 8), false},
      {"too short", {0x00, 0x80, 0x00}, false},
  };
  for (const MicrosoftCase &c : cases)
    EXPECT_EQ(looksMicrosoft(microsoftSigns(c.bytes)), c.microsoft) << c.name;
}

struct NoiseCase {
  const char *name;
  ByteStream bytes;
  double skipped, wild, degenerate;
  bool noMouse;
};

TEST(StreamAnalysis, SkippedBytesWildAndDegeneratePacketsTellAStreamThatIsNoMouse) {
  const NoiseCase cases[] = {
      {"clean packets", repeat({0x87, 0x02, 0xfe, 0x01, 0xff}, 4), 0.0, 0.0, 0.0, false},
      // The last stray is one of the trailing bytes, which are not counted.
      {"packets spaced by strays",
       join({{0x10, 0x20}, repeat({0x87, 0x02, 0xfe, 0x01, 0xff, 0x7f}, 5)}), 4.0 / 29, 0.0, 0.0,
       false},
      // 100 and 101 on x is a move of 201; 0x80 twice on y is 256 downward.
      {"a fast mouse: wild moves, nothing passed over",
       {0x87, 0x64, 0x00, 0x65, 0x00, 0x87, 0x00, 0x80, 0x00, 0x80, 0x87, 0x64, 0x00, 0x64, 0x00},
       0.0,
       2.0 / 3,
       0.0,
       false},
      // Packets at 0, 6, 14, 22 and 30; the four after the first move 191
      // and -234; 11 bytes passed over of 36 (the last 4 are trailing).
      {"headers among noise", repeat({0x85, 0x40, 0x91, 0x11, 0x22, 0x33, 0x81, 0x7f}, 5),
       11.0 / 36, 4.0 / 5, 0.0, true},
      {"no packet at all", repeat({0x11, 0x22, 0x33}, 10), 1.0, 0.0, 0.0, true},
      {"all 0x80: a line read far faster than it is sent", ByteStream(40, 0x80), 0.0, 1.0, 1.0,
       true},
      {"too short to count", {0x87, 0x01}, 0.0, 0.0, 0.0, false},
  };
  for (const NoiseCase &c : cases) {
    const Framing framing = frameMouseSystems(c.bytes);
    EXPECT_DOUBLE_EQ(framing.skippedShare(), c.skipped) << c.name;
    EXPECT_DOUBLE_EQ(framing.wildShare(), c.wild) << c.name;
    EXPECT_DOUBLE_EQ(framing.degenerateShare(), c.degenerate) << c.name;
    EXPECT_EQ(framesAsNoMouse(framing), c.noMouse) << c.name;
  }
}

TEST(StreamAnalysis, BestBaudIsTheHighestThatFramesWell) {
  const ByteStream packet = {0x87, 0x02, 0xfe, 0x01, 0xff};
  const Framing clean = frameMouseSystems(repeat(packet, 6));
  const Framing noise = frameMouseSystems(repeat({0x11, 0x85, 0xf8, 0x00}, 10));
  EXPECT_EQ(bestBaud({{1200, noise}, {2400, clean}, {4800, noise}}), 2400);
  // A 2400-baud mouse moving steadily, as a reader at 600 got it: every
  // fourth bit of its frames, chaining as packets that frame perfectly.
  const Framing aliased =
      frameMouseSystems(join({{0x00}, repeat({0x83, 0x00, 0x00, 0x0e, 0x00}, 5), {0x00}}));
  // The same mouse at its own rate, with a byte lost to a glitch.
  const Framing glitched = frameMouseSystems(join({repeat(packet, 6), {0x11}, repeat(packet, 6)}));
  ASSERT_TRUE(framesWell(aliased) && framesWell(glitched));
  ASSERT_GT(aliased.score(), glitched.score());
  EXPECT_EQ(bestBaud({{600, aliased}, {1200, noise}, {2400, glitched}}), 2400);
  EXPECT_EQ(bestBaud({{600, aliased}, {2400, clean}}), 2400);
  EXPECT_EQ(bestBaud({{1200, noise}, {4800, noise}}), std::nullopt);
  EXPECT_EQ(bestBaud({}), std::nullopt);
}

}  // namespace
}  // namespace mscmouse
