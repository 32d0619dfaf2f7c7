// SPDX-License-Identifier: MIT
// The decoder through the entry point a host calls: named cases of raw bytes,
// the events expected and the bytes left pending, each fed whole, byte by
// byte, and cut at every offset and every pair of offsets; then every two
// cases joined, so that one case's pending tail meets the next one's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_harness.hpp"
#include "reference_decoder.hpp"

namespace {

namespace test_host = msc::test_host;
using harness::Host;
using harness::Packet;
using Bytes = std::vector<std::uint8_t>;

// One row of the table: the bytes to feed, the packets they must yield, and what must still sit in
// the ring after the last byte. A Packet reads as dx, dy, buttons, where dx is the sum of data
// bytes 1 and 3 taken as signed and dy is the negated sum of bytes 2 and 4. For 87 05 FD 03 FE
// that is 5 + 3 = 8 and -(-3 - 2) = 5.
struct DecoderCase {
  std::string name;
  Bytes stream;
  std::vector<Packet> packets;
  // May hold bytes that cannot start a packet: with fewer than five bytes left nothing is
  // examined, so a tail such as 01 01 stays until more arrives.
  Bytes pending;
};

const std::vector<DecoderCase> &decoderCases() {
  // Built on the first call and kept, so the references handed to the nested loops of the joined
  // test stay valid.
  static const std::vector<DecoderCase> cases = {
      {"one packet", {0x87, 0x05, 0xFD, 0x03, 0xFE}, {{8, 5, 0}}, {}},
      {"leading bytes that are not headers are skipped",
       {0x10, 0x20, 0x87, 0x05, 0xFD, 0x03, 0xFE},
       {{8, 5, 0}},
       {}},
      {"a data byte in 0x81..0x87 after a loss of step frames a packet",
       {0xFD, 0x83, 0xFE, 0x87, 0x01, 0x01, 0x01, 0x01},
       {{-1, 120, 1}},
       {0x01, 0x01}},
      {"0x80 is a header with all three buttons pressed",
       {0x87, 0x05, 0xFD, 0x03, 0xFE, 0x80, 0x87, 0x01, 0x01, 0x01, 0x01},
       {{8, 5, 0}, {-120, -2, 7}},
       {0x01}},
      {"a 0x80 packet followed by another",
       {0x80, 0x01, 0x01, 0x01, 0x01, 0x87, 0x02, 0x02, 0x02, 0x02},
       {{2, -2, 7}, {4, -4, 0}},
       {}},
      {"0x80 as data is -128", {0x87, 0x80, 0x00, 0x80, 0x00}, {{-256, 0, 0}}, {}},
      {"0x80 as vertical data", {0x87, 0x00, 0x80, 0x00, 0x80}, {{0, 256, 0}}, {}},
      {"largest positive and negative sums", {0x87, 0x7F, 0x81, 0x7F, 0x81}, {{254, 254, 0}}, {}},
      {"a header-like byte inside a packet is data",
       {0x87, 0x01, 0x02, 0x85, 0x03, 0x04, 0x05},
       {{-122, -5, 0}},
       {0x04, 0x05}},
      {"four bytes of a packet stay pending",
       {0x87, 0x01, 0x02, 0x03},
       {},
       {0x87, 0x01, 0x02, 0x03}},
      {"garbage leaves only its last four bytes",
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
       {},
       {0x33, 0x44, 0x55, 0x66}},
      {"back-to-back packets with every button mask",
       {0x86, 0x01, 0x00, 0x00, 0x00, 0x85, 0x00, 0x01, 0x00, 0x00, 0x83, 0xFF, 0xFF, 0xFF, 0xFF},
       {{1, 0, 2}, {0, -1, 4}, {-2, 2, 1}},
       {}},
  };
  return cases;
}

// What a host holds once the last piece is fed, in the same two parts that a DecoderCase expects.
struct Outcome {
  std::vector<Packet> packets;
  Bytes pending;
};

// Feeds `stream` cut at the given ascending offsets.
Outcome decodeInPieces(const Bytes &stream, const std::vector<std::size_t> &cuts) {
  // A new host for each way of cutting, so no pending byte leaks from one run into the next.
  Host host;
  EXPECT_EQ(host.config(), 0);
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  // The end of the stream is the last cut, so an empty list feeds everything at once. Equal cuts
  // feed an empty piece: a five-byte stream cut at {2, 2} goes in as two bytes, none, then three.
  ends.push_back(stream.size());
  for (std::size_t to : ends) {
    EXPECT_EQ(host.feed(Bytes(stream.begin() + from, stream.begin() + to)), 0);
    // Five bytes are enough to decide: either they form a packet and all go, or the first is
    // dropped. A count above four would mean the decoder stopped too early.
    EXPECT_LE(host.ring.count, 4) << "at most four bytes stay pending between calls";
    from = to;
  }
  return {host.packets, host.pending()};
}

// The wording in `how` ends up in the failure message, which is the only way to tell which of the
// many cuts went wrong.
void expectOutcome(const DecoderCase &c, const Outcome &got, const std::string &how) {
  EXPECT_EQ(got.packets, c.packets) << c.name << ", fed " << how;
  EXPECT_EQ(got.pending, c.pending) << c.name << ", fed " << how;
}

// Feeds c's stream cut at every pair of offsets, the two equal or at an end
// included.
void expectEveryPairOfCuts(const DecoderCase &c) {
  const std::size_t n = c.stream.size();
  for (std::size_t i = 0; i <= n; ++i) {
    // Starting j at i keeps the cuts ascending, as decodeInPieces needs, and counts each pair
    // once: a five-byte stream gives 21 runs.
    for (std::size_t j = i; j <= n; ++j) {
      expectOutcome(c, decodeInPieces(c.stream, {i, j}),
                    "cut at " + std::to_string(i) + " and " + std::to_string(j));
    }
  }
}

TEST(PacketDecoder, SameEventsHoweverTheStreamIsCut) {
  for (const DecoderCase &c : decoderCases()) {
    const std::size_t n = c.stream.size();
    expectOutcome(c, decodeInPieces(c.stream, {}), "whole");
    std::vector<std::size_t> everyByte;
    // Cuts start at 1 because one at 0 would only add an empty piece; the pair test covers that.
    for (std::size_t i = 1; i < n; ++i) everyByte.push_back(i);
    expectOutcome(c, decodeInPieces(c.stream, everyByte), "byte by byte");
    expectEveryPairOfCuts(c);
  }
}

// Joined, two cases no longer have an expectation of their own: the
// one-pass reference decoding of the joined stream gives it.
TEST(PacketDecoder, JoinedCasesCutAtEveryPairOfPoints) {
  for (const DecoderCase &first : decoderCases()) {
    for (const DecoderCase &second : decoderCases()) {
      Bytes stream = first.stream;
      stream.insert(stream.end(), second.stream.begin(), second.stream.end());
      // Joining can change the framing. The pending 87 01 02 03 followed by 87 05 FD 03 FE yields
      // one packet (4, 119, 0), since the second 87 is taken as data, and leaves 05 FD 03 FE.
      const auto reference = msc::fuzz::decodeWhole(stream.data(), stream.size());
      DecoderCase joined{first.name + " + " + second.name, stream, {}, {}};
      for (const auto &event : reference.events) {
        // Sums of two signed bytes stay within -256 to 256, negated or not, so the narrowing to 16
        // bits loses nothing.
        joined.packets.push_back({static_cast<std::int16_t>(event.dx),
                                  static_cast<std::int16_t>(event.dy), event.buttons});
      }
      joined.pending.assign(stream.begin() + static_cast<std::ptrdiff_t>(reference.pendingFrom),
                            stream.end());
      expectEveryPairOfCuts(joined);
    }
  }
}

// Mask of headers 0x80..0x87. Header bits are 0 while pressed: bit 2 left,
// bit 1 middle, bit 0 right; the mask has 1 left, 2 right, 4 middle.
constexpr std::int32_t kMaskOfHeader[8] = {7, 5, 3, 1, 6, 4, 2, 0};

TEST(PacketDecoder, ButtonMaskOfEveryHeader) {
  for (int header = 0x80; header <= 0x87; ++header) {
    Host host;
    host.config();
    host.feed({static_cast<std::uint8_t>(header), 0, 0, 0, 0});
    // Stops the test here if no packet came, since the next check indexes the first one.
    ASSERT_EQ(host.packets.size(), 1u) << "header 0x" << std::hex << header;
    EXPECT_EQ(host.packets[0].buttons, kMaskOfHeader[header - 0x80])
        << "header 0x" << std::hex << header;
  }
}

TEST(PacketDecoder, OnlyHeaderBytesStartAPacket) {
  for (int first = 0; first < 256; ++first) {
    Host host;
    host.config();
    host.feed({static_cast<std::uint8_t>(first), 0x01, 0x01, 0x01, 0x01});
    const bool header = first >= 0x80 && first <= 0x87;
    EXPECT_EQ(host.packets.size(), header ? 1u : 0u) << "first byte 0x" << std::hex << first;
    // A first byte that is no header is dropped alone, which leaves the four 01 bytes pending; a
    // header takes all five.
    EXPECT_EQ(host.ring.count, header ? 0 : 4) << "first byte 0x" << std::hex << first;
  }
}

TEST(PacketDecoder, RecordFieldsOfEveryEvent) {
  Host host;
  host.config();
  host.feed({0x87, 0x05, 0xFD, 0x03, 0xFE, 0x82, 0x01, 0x01, 0x01, 0x01});
  ASSERT_EQ(host.events.size(), 2u);
  for (const PointerEvent &event : host.events) {
    EXPECT_EQ(event.kind, 1);
    EXPECT_EQ(event.length, 52);
    EXPECT_EQ(event.extra1, 0);
    EXPECT_EQ(event.extra2, 0);
    for (std::uint8_t byte : event.reserved) EXPECT_EQ(byte, 0);
  }
  // Header 0x82 has only the middle bit set, so left and right are pressed: 1 + 2 = 3.
  EXPECT_EQ(host.packets[1], (Packet{2, -2, 3}));
}

TEST(PacketDecoder, TwentyThousandPacketsInOneChunk) {
  Bytes stream;
  std::vector<Packet> expected;
  for (int i = 0; i < 20000; ++i) {
    // Runs from -100 to 99, stored as 0x9C to 0xFF and 0x00 to 0x63, so no data byte looks like a
    // header. The cast back to a signed byte below recovers the value.
    const auto x = static_cast<std::uint8_t>(i % 200 - 100);
    stream.insert(stream.end(), {static_cast<std::uint8_t>(0x80 | (i & 7)), x, 0x01, 0x00, 0x02});
    expected.push_back({static_cast<std::int8_t>(x), -3, kMaskOfHeader[i & 7]});
  }

  Host host;
  host.config();
  EXPECT_EQ(host.feed(stream), 0);
  EXPECT_EQ(host.packets, expected);
  EXPECT_EQ(host.ring.count, 0);
}

// A host may hand over a ring it filled itself, up to capacity. Chunks of
// every size after it still lose nothing: the events and the bytes left are
// those of the whole stream decoded in one call.
TEST(PacketDecoder, RingFilledByTheHostLosesNothing) {
  Bytes held;
  // Whole packets only, as many as fit; the two bytes added after the loop must then fill the ring
  // exactly.
  while (held.size() + 5 <= MSC_RING_CAPACITY) {
    const auto i = static_cast<std::uint8_t>(held.size() / 5);
    held.insert(held.end(), {static_cast<std::uint8_t>(0x80 | (i & 7)), i, 0x01, 0x00, 0x02});
  }
  held.insert(held.end(), {0x87, 0x01});
  // Holds only while the capacity is a multiple of five plus two. A different capacity needs
  // another tail here.
  ASSERT_EQ(held.size(), static_cast<std::size_t>(MSC_RING_CAPACITY));

  for (const std::size_t chunkSize : {1, 3, 4, 5, 64}) {
    // These three bytes complete the 87 01 at the end of the ring. Sizes 1 and 3 test a chunk that
    // falls short of or just reaches that packet's end.
    Bytes chunk = {0x01, 0x01, 0x01};
    while (chunk.size() < chunkSize) chunk.insert(chunk.end(), {0x85, 0x02, 0x02, 0x02, 0x02});
    // The loop above can overshoot, and the first three bytes can exceed the size: for 4 it builds
    // eight bytes and cuts them back, for 1 it keeps one.
    chunk.resize(chunkSize);

    Host host;
    ASSERT_EQ(host.config(), 0);
    std::copy(held.begin(), held.end(), host.ring.data);
    // In a full ring the write position has come round to the read position, so both pointers are
    // equal and only the count tells full from empty.
    host.ring.readPtr = host.ring.writePtr = host.ring.data;
    host.ring.count = MSC_RING_CAPACITY;
    EXPECT_EQ(host.feed(chunk), 0);

    Bytes whole = held;
    whole.insert(whole.end(), chunk.begin(), chunk.end());
    Host reference;
    reference.config();
    reference.feed(whole);
    EXPECT_EQ(host.packets, reference.packets) << "chunk of " << chunkSize;
    EXPECT_EQ(host.pending(), reference.pending()) << "chunk of " << chunkSize;
  }
}

TEST(PacketDecoder, PacketSplitAcrossCallsIsDeliveredByTheSecond) {
  Host host;
  host.config();
  host.feed({0x87, 0x05});
  EXPECT_TRUE(host.packets.empty());
  host.feed({0xFD, 0x03, 0xFE});
  EXPECT_EQ(host.packets, (std::vector<Packet>{{8, 5, 0}}));
  EXPECT_EQ(host.ring.count, 0);
}

// The size is kept apart from the chunk so that a row can pass a negative one; each entry of
// `calls` is the text of one message call.
struct DumpCase {
  std::string name;
  int size;
  Bytes chunk;
  std::vector<std::string> calls;
};

TEST(PacketDecoder, DebugDumpShowsTheRawChunkOnePieceACall) {
  const std::vector<DumpCase> cases = {
      {"bytes, 0x80 and garbage included",
       3,
       {0x80, 0x0a, 0xff},
       {"Size=3: ", "80, ", "0a, ", "ff, ", "\n"}},
      {"empty chunk", 0, {}, {"Size=0: ", "\n"}},
      {"negative size", -2, {}, {"Size=-2: ", "\n"}},
  };
  for (const DumpCase &c : cases) {
    Host host;
    host.config();
    // Four bytes are left pending before the dump is switched on, so a call with no data can be
    // shown to leave them alone.
    host.feed({0x87, 0x01, 0x02, 0x03});
    test_host::clearMessages();
    ddxDebug = 1;
    EXPECT_EQ(host.feed(c.size, c.chunk.data()), 0);
    // Reset before the checks, because the flag is global and a failed ASSERT would otherwise
    // leave it on for later tests.
    ddxDebug = 0;
    std::vector<std::string> texts;
    for (const test_host::Message &call : test_host::messages()) texts.push_back(call.text);
    EXPECT_EQ(texts, c.calls) << c.name;
    ASSERT_FALSE(test_host::messages().empty());
    EXPECT_EQ(test_host::messages().front().format, "Size=%d: ") << c.name;
    // The three-byte row is left out: its first byte completes the pending packet, so the ring
    // rightly changes.
    if (c.size <= 0) {
      EXPECT_EQ(host.pending(), (Bytes{0x87, 0x01, 0x02, 0x03})) << c.name;
    }
  }
}

TEST(PacketDecoder, NoDumpWhileDebugIsOff) {
  Host host;
  host.config();
  test_host::clearMessages();
  host.feed({0x87, 0x05, 0xFD, 0x03, 0xFE, 0x00});
  EXPECT_TRUE(test_host::messages().empty()) << test_host::messageText();
}

// Sinks that meddle with what they receive or with the device record.
std::vector<PointerEvent> seen;
// Compared as pointers only; the test never reads through them after the feed.
std::vector<const PointerEvent *> addresses;

// Copies the event before altering it, so `seen` shows what the decoder delivered. The altered
// values then reveal which fields are written again for the next packet.
int meddlingSink(DeviceRecord *, PointerEvent *event) {
  seen.push_back(*event);
  addresses.push_back(event);
  event->kind = 9;
  event->length = 99;
  event->extra1 = 5;
  event->extra2 = 6;
  event->dx = 1000;
  event->buttons = 77;
  return 0;
}

TEST(PacketDecoder, HeaderFieldsAreSetOncePerCallAndMotionPerPacket) {
  seen.clear();
  addresses.clear();
  Host host;
  ASSERT_EQ(mscConfig(&host.device, meddlingSink), 0);
  const Bytes twoPackets = {0x87, 0x01, 0x01, 0x01, 0x01, 0x86, 0x02, 0x02, 0x02, 0x02};
  host.feed(twoPackets);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(addresses[0], addresses[1]) << "one record for the whole call";
  EXPECT_EQ(seen[1].kind, 9);
  EXPECT_EQ(seen[1].length, 99);
  EXPECT_EQ(seen[1].extra1, 5);
  EXPECT_EQ(seen[1].extra2, 6);
  // The 1000 left by the sink is gone: motion is written anew, 2 + 2 = 4, while the fields checked
  // above keep the sink's values.
  EXPECT_EQ(seen[1].dx, 4);
  EXPECT_EQ(seen[1].dy, -4);
  EXPECT_EQ(seen[1].buttons, 2);

  host.feed(twoPackets);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].kind, 1) << "a new call starts from a fresh record";
  EXPECT_EQ(seen[2].length, 52);
  EXPECT_EQ(seen[2].extra1, 0);
  EXPECT_EQ(seen[2].extra2, 0);
}

int countingSink(DeviceRecord *, PointerEvent *event) {
  seen.push_back(*event);
  return 0;
}

// Records nothing itself, so `seen` holds only what arrived after the switch.
int replacingSink(DeviceRecord *device, PointerEvent *) {
  device->sink = countingSink;
  return 0;
}

// Of three packets the first goes to replacingSink and the other two are recorded, with dx 2 + 2
// and 3 + 3. Were the sink read once per call, nothing would be recorded.
TEST(PacketDecoder, SinkIsReadAnewForEveryPacket) {
  seen.clear();
  Host host;
  ASSERT_EQ(mscConfig(&host.device, replacingSink), 0);
  host.feed(
      {0x87, 0x01, 0x01, 0x01, 0x01, 0x87, 0x02, 0x02, 0x02, 0x02, 0x87, 0x03, 0x03, 0x03, 0x03});
  ASSERT_EQ(seen.size(), 2u) << "the first packet went to the replaced sink";
  EXPECT_EQ(seen[0].dx, 4);
  EXPECT_EQ(seen[1].dx, 6);
}

}  // namespace
