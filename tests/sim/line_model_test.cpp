// SPDX-License-Identifier: MIT
// The simulated line: what a receiver at one rate makes of frames sent at
// another, and the Microsoft mouse's packets.
#include "line_model.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microsoft_encoder.hpp"

namespace mscmouse::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(const Bytes &bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02x ", byte);
    text += cell;
  }
  return text;
}

struct LineCase {
  const char *name;
  Bytes sent;
  FrameFormat frame;
  int mouseBaud;
  int readerBaud;
  Bytes received;
};

TEST(LineModel, ReceiverSamplesFramesAtItsOwnRate) {
  const LineCase cases[] = {
      {"same rate gives the bytes back",
       {0x87, 0x05, 0xfd, 0x00, 0xff},
       kMouseSystemsFrame,
       1200,
       1200,
       {0x87, 0x05, 0xfd, 0x00, 0xff}},
      {"same rate at 9600", {0x80, 0x7f}, kMouseSystemsFrame, 9600, 9600, {0x80, 0x7f}},
      // Samples at a quarter, three quarters... of each mouse bit; the stop
      // sample falls on a low data bit, and no edge follows.
      {"1200 mouse read at 2400", {0x87}, kMouseSystemsFrame, 1200, 2400, {0x00}},
      {"1200 mouse read at 2400, two bytes",
       {0x87, 0x87},
       kMouseSystemsFrame,
       1200,
       2400,
       {0x00, 0x00}},
      {"2400 mouse read at 1200", {0x87}, kMouseSystemsFrame, 2400, 1200, {0xf9}},
      // Seven data bits: the stop bit is read as bit 7.
      {"7N1 byte alone", {'M'}, kMicrosoftFrame, 1200, 1200, {0xcd}},
      // Back to back, the next start bit is where the receiver's stop is; the
      // next frame starts at the falling edge after it, inside that byte.
      {"7N1 bytes back to back", {'M', 'M'}, kMicrosoftFrame, 1200, 1200, {0x00, 0xf3}},
      {"nothing sent", {}, kMouseSystemsFrame, 1200, 4800, {}},
  };
  for (const LineCase &c : cases) {
    const Bytes got = receiveAll(c.sent, c.frame, c.mouseBaud, c.readerBaud);
    EXPECT_EQ(hex(got), hex(c.received)) << c.name;
  }
}

TEST(LineModel, BytesArriveOnlyOnceTheirStopBitWasSent) {
  LineModel line(kMouseSystemsFrame, 1200);
  line.send({0x87, 0x05});
  EXPECT_EQ(hex(line.receive(1200)), "87 05 ");
  EXPECT_EQ(hex(line.receive(1200)), "") << "received twice";
  // A receiver four times slower has sampled only part of this frame.
  line.send({0x11});
  EXPECT_EQ(hex(line.receive(300)), "");
  line.idle(44);
  EXPECT_FALSE(line.receive(300).empty());
}

TEST(LineModel, ChunkedSendingReceivesAsOneStream) {
  const Bytes stream = {0x87, 0x05, 0xfd, 0x03, 0xfe, 0x84, 0x10, 0x20, 0x30, 0x40};
  for (const int reader : {300, 1200, 2400, 4800, 9600}) {
    LineModel line(kMouseSystemsFrame, 1200);
    Bytes chunked;
    for (const std::uint8_t byte : stream) {
      line.send({byte});
      const Bytes got = line.receive(reader);
      chunked.insert(chunked.end(), got.begin(), got.end());
    }
    line.idle(11 * 4 + 11);
    const Bytes rest = line.receive(reader);
    chunked.insert(chunked.end(), rest.begin(), rest.end());
    EXPECT_EQ(hex(chunked), hex(receiveAll(stream, kMouseSystemsFrame, 1200, reader)))
        << "read at " << reader;
  }
}

struct MicrosoftCase {
  const char *name;
  Step step;
  MicrosoftPacket packet;
};

TEST(MicrosoftEncoder, ButtonsAndTopBitsInTheFirstByte) {
  const MicrosoftCase cases[] = {
      {"left, small moves", {5, -3, 1}, {0x6c, 0x05, 0x3d}},
      {"right, extremes", {-128, 127, 2}, {0x56, 0x00, 0x3f}},
      {"clamped, middle has no bit", {300, 0, 4}, {0x41, 0x3f, 0x00}},
      {"still", {0, 0, 0}, {0x40, 0x00, 0x00}},
  };
  for (const MicrosoftCase &c : cases) {
    const MicrosoftPacket got = encodeMicrosoftPacket(c.step);
    EXPECT_EQ(hex(Bytes(got.begin(), got.end())), hex(Bytes(c.packet.begin(), c.packet.end())))
        << c.name;
  }
}

}  // namespace
}  // namespace mscmouse::sim
