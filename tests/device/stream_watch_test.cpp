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

// Runs bytes through watchChunk in chunks of chunk bytes: "unsound@N" or
// "sound@N" for each change, N the bytes fed before it.
std::vector<std::string> changesOf(StreamWatch &watch, const ByteStream &bytes, std::size_t chunk) {
  std::vector<std::string> changes;
  std::size_t fed = 0;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    watchChunk(
        watch, bytes.data() + at, std::min(chunk, bytes.size() - at),
        [&fed](const std::uint8_t *, std::size_t size, bool) { fed += size; },
        [&changes, &fed](StreamWatch::Change change) {
          changes.push_back((change == StreamWatch::Change::BecameSound ? "sound@" : "unsound@") +
                            std::to_string(fed));
        });
  }
  return changes;
}

struct WatchCase {
  const char *name;
  ByteStream bytes;
  std::size_t chunk;  // bytes per chunk of the line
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
      {"a mouse as fast as a packet holds: every move wild, none passed over",
       repeat({0x87, 0x7f, 0x81, 0x7f, 0x81}, 20),
       7,
       {},
       true},
      {"all buttons held and moves of -128: packets no hand makes",
       ByteStream(200, 0x80),
       64,
       {"unsound@40"},
       false},
      {"a Microsoft mouse", kMicrosoft, 8, {"unsound@40"}, false},
      {"a 2400-baud mouse read at 1200", kTooFast, 1, {"unsound@40"}, false},
      {"headers in noise", kHeadersInNoise, 16, {"unsound@40"}, false},
      {"said once however long it goes on",
       join({kTooFast, kTooFast, kHeadersInNoise}),
       8,
       {"unsound@40"},
       false},
      {"a mouse at its rate afterwards: four packets to tell, then it flows",
       join({kTooFast, repeat(kClick, 10)}),
       5,
       {"unsound@40", "sound@76"},
       true},
      {"one big chunk of both",
       join({kTooFast, repeat(kPacket, 10)}),
       4096,
       {"unsound@40", "sound@76"},
       true},
  };
  for (const WatchCase &c : cases) {
    StreamWatch watch;
    EXPECT_EQ(changesOf(watch, c.bytes, c.chunk), c.changes) << c.name;
    EXPECT_EQ(watch.sound(), c.soundAtEnd) << c.name;
  }
}

// Each piece is fed with the verdict its bytes were heard under, so the
// packets of one chunk that holds noise and then a mouse are held back and
// posted as they deserve.
TEST(StreamWatch, OneChunkIsCutWhereTheVerdictChanges) {
  const ByteStream bytes = join({kTooFast, repeat(kClick, 10)});
  StreamWatch watch;
  std::vector<std::string> pieces;
  watchChunk(
      watch, bytes.data(), bytes.size(),
      [&pieces](const std::uint8_t *, std::size_t size, bool sound) {
        pieces.push_back(std::to_string(size) + (sound ? " posted" : " held back"));
      },
      [&pieces](StreamWatch::Change change) {
        pieces.push_back(change == StreamWatch::Change::BecameSound ? "sound" : "unsound");
      });
  EXPECT_EQ(pieces, (std::vector<std::string>{"40 posted", "unsound", "36 held back", "sound",
                                              "30 posted"}));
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
    changesOf(watch, c.bytes, c.bytes.size());
    ASSERT_FALSE(watch.sound()) << c.name;
    EXPECT_EQ(watch.cause(), c.cause) << c.name;
  }
}

TEST(StreamWatch, AResetStartsSoundAndListensAfresh) {
  StreamWatch watch;
  changesOf(watch, kTooFast, kTooFast.size());
  ASSERT_FALSE(watch.sound());
  watch.reset();
  EXPECT_TRUE(watch.sound());
  EXPECT_EQ(changesOf(watch, kMicrosoft, kMicrosoft.size()),
            (std::vector<std::string>{"unsound@40"}));
  EXPECT_EQ(watch.cause(), StreamWatch::Cause::MicrosoftMouse) << "the first block again";
}

}  // namespace
}  // namespace mscmouse
