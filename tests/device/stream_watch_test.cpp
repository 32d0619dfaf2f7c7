// SPDX-License-Identifier: MIT
// The watch over a line's bytes: streams written out, fed in chunks, and
// where the verdict changes.
#include "stream_watch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_streams.hpp"

namespace mscmouse {
namespace {

const ByteStream kPacket = {0x87, 0x02, 0xfe, 0x01, 0xff};
const ByteStream kClick = {0x83, 0x00, 0x00, 0x00, 0x00};

// mscmouse-sim --protocol microsoft, read at 1200 8N2: the "M" (0xcd) as
// the line comes up, then three-byte packets whose 7N1 framing breaks.
const ByteStream kMicrosoft = {
    0xcd, 0x00, 0x97, 0x00, 0x00, 0xd3, 0x00, 0x00, 0x00, 0xcb, 0x00, 0x00, 0x3d, 0x00,
    0xd7, 0x00, 0x00, 0x00, 0x4b, 0x00, 0x00, 0x00, 0x00, 0xa5, 0xb6, 0x00, 0x00, 0x00,
    0x00, 0xd5, 0x31, 0x00, 0x0d, 0x00, 0x00, 0x00, 0xa6, 0xb6, 0x00, 0x00, 0x88, 0x0d,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd2, 0x56, 0x00, 0x00, 0x00, 0x00, 0x00};

// mscmouse-sim --mouse-baud 2400, read at 1200: each byte read spans two
// of the mouse's.
const ByteStream kTooFast = {0xe9, 0xce, 0x2e, 0xa9, 0xa9, 0x89, 0x88, 0x29, 0x8e, 0x8e, 0x89, 0x88,
                             0x28, 0x00, 0x00, 0xa9, 0xa8, 0x29, 0xef, 0xee, 0xc9, 0xce, 0x2e, 0xa8,
                             0x88, 0xe9, 0xc9, 0x29, 0x00, 0xe9, 0xa9, 0xa8, 0x28, 0x00, 0x00, 0xa9,
                             0x8f, 0x2f, 0x89, 0xa9, 0xe9, 0xc8, 0x28, 0x00, 0x00, 0x89, 0x8e, 0x2e,
                             0xcf, 0xaf, 0x00, 0x00, 0x2e, 0xa9, 0xa9, 0xe9};

// Headers now and then, but mostly bytes passed over and packets that do
// not follow each other, as a wrong rate on real hardware gives.
const ByteStream kHeadersInNoise = repeat({0x85, 0x40, 0x91, 0x11, 0x22, 0x33, 0x81, 0x7f}, 12);

struct WatchCase {
  const char *name;
  ByteStream bytes;
  std::size_t chunk;  // bytes per take()
  // "unsound@N" or "sound@N": the change and the bytes taken when it came.
  std::vector<std::string> changes;
  bool soundAtEnd;
};

TEST(StreamWatch, SaysWhenAStreamStopsAndStartsBeingAMouseSystemsMouse) {
  ByteStream lostByte = repeat(kPacket, 8);
  lostByte.insert(lostByte.begin() + 17, 0x42);
  // The extremes of a packet's moves, each packet with a stray byte after it.
  const ByteStream strayAfterEach = join({{0x10, 0x20},
                                          {0x87, 0x04, 0xfd, 0x04, 0xfe, 0x7f},
                                          {0x82, 0x7f, 0x81, 0x7f, 0x81, 0x7f},
                                          {0x86, 0x81, 0x7f, 0x81, 0x7f, 0x7f},
                                          {0x84, 0x00, 0x00, 0x00, 0x00, 0x7f},
                                          {0x83, 0x01, 0x03, 0x02, 0x04, 0x7f},
                                          {0x81, 0xce, 0x00, 0xce, 0xff, 0x7f},
                                          {0x80, 0x7f, 0x80, 0x00, 0x80, 0x7f}});
  const WatchCase cases[] = {
      {"a mouse at its rate", repeat(kPacket, 40), 3, {}, true},
      {"a lost byte and a packet cut at the start",
       join({{0x01, 0xff}, repeat(lostByte, 5)}),
       7,
       {},
       true},
      {"fewer bytes than a block say nothing yet",
       ByteStream(kTooFast.begin(), kTooFast.begin() + 39),
       5,
       {},
       true},
      {"a stray byte after every packet, moves at their extremes", strayAfterEach, 1, {}, true},
      {"all buttons held and moves of -128: packets no hand makes",
       ByteStream(200, 0x80),
       64,
       {"unsound@64"},
       false},
      {"a Microsoft mouse", kMicrosoft, 8, {"unsound@40"}, false},
      {"a 2400-baud mouse read at 1200", kTooFast, 1, {"unsound@40"}, false},
      {"headers in noise", kHeadersInNoise, 16, {"unsound@48"}, false},
      {"said once however long it goes on",
       join({kTooFast, kTooFast, kHeadersInNoise}),
       8,
       {"unsound@40"},
       false},
      {"a mouse at its rate afterwards is let through at its fourth packet",
       join({kTooFast, repeat(kClick, 10)}),
       5,
       {"unsound@40", "sound@75"},
       true},
      {"one big chunk of both ends sound, with nothing to say",
       join({kTooFast, repeat(kPacket, 10)}),
       4096,
       {},
       true},
  };
  for (const WatchCase &c : cases) {
    StreamWatch watch;
    std::vector<std::string> changes;
    for (std::size_t at = 0; at < c.bytes.size(); at += c.chunk) {
      const std::size_t size = std::min(c.chunk, c.bytes.size() - at);
      const StreamWatch::Change change = watch.take(c.bytes.data() + at, size);
      if (change == StreamWatch::Change::BecameUnsound)
        changes.push_back("unsound@" + std::to_string(at + size));
      if (change == StreamWatch::Change::BecameSound)
        changes.push_back("sound@" + std::to_string(at + size));
    }
    EXPECT_EQ(changes, c.changes) << c.name;
    EXPECT_EQ(watch.sound(), c.soundAtEnd) << c.name;
  }
}

TEST(StreamWatch, NamesTheLikelyCause) {
  struct CauseCase {
    const char *name;
    ByteStream bytes;
    StreamWatch::Cause cause;
  };
  // An "M" after the first block is a byte like any other.
  const CauseCase cases[] = {
      {"the Microsoft mouse's M as the line comes up", kMicrosoft,
       StreamWatch::Cause::MicrosoftMouse},
      {"a wrong rate", kTooFast, StreamWatch::Cause::RateOrProtocol},
      {"an M later on", join({repeat(kPacket, 8), kMicrosoft}), StreamWatch::Cause::RateOrProtocol},
  };
  for (const CauseCase &c : cases) {
    StreamWatch watch;
    watch.take(c.bytes.data(), c.bytes.size());
    ASSERT_FALSE(watch.sound()) << c.name;
    EXPECT_EQ(watch.cause(), c.cause) << c.name;
  }
}

TEST(StreamWatch, AResetStartsSoundAndListensAfresh) {
  StreamWatch watch;
  watch.take(kTooFast.data(), kTooFast.size());
  ASSERT_FALSE(watch.sound());
  watch.reset();
  EXPECT_TRUE(watch.sound());
  EXPECT_EQ(watch.take(kMicrosoft.data(), kMicrosoft.size()), StreamWatch::Change::BecameUnsound);
  EXPECT_EQ(watch.cause(), StreamWatch::Cause::MicrosoftMouse) << "the first block again";
}

}  // namespace
}  // namespace mscmouse
