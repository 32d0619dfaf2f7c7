// SPDX-License-Identifier: MIT
// What a UART set to one rate receives from a mouse that sends at another:
// the mouse's frames as a bit stream in the mouse's time, sampled the way a
// receiver does, from each falling edge, at the reader's rate.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace mscmouse::sim {

// How the mouse frames each byte: a start bit, dataBits LSB first, then
// stopBits. Mouse Systems mice send 8N2, Microsoft mice 7N1.
struct FrameFormat {
  int dataBits = 8;
  int stopBits = 2;
};

inline constexpr FrameFormat kMouseSystemsFrame{8, 2};
inline constexpr FrameFormat kMicrosoftFrame{7, 1};

// The receiver always reads 8 data bits and checks one stop bit; a byte
// whose stop bit samples low is a framing error and arrives as 0x00.
class LineModel {
 public:
  LineModel(FrameFormat frame, int mouseBaud) : frame_(frame), mouseBaud_(mouseBaud) {}

  // Appends one frame per byte, back to back.
  void send(const std::vector<std::uint8_t> &bytes);
  // Appends bits of an idle (high) line.
  void idle(int bits);
  // Mouse bit times sent so far.
  double sentBits() const { return static_cast<double>(base_ + bits_.size()); }

  // The bytes a receiver at readerBaud has completed from what was sent so
  // far. A receiver frame that reaches past the bits sent waits for them.
  std::vector<std::uint8_t> receive(int readerBaud);

 private:
  bool levelAt(double bit) const;

  FrameFormat frame_;
  int mouseBaud_;
  std::deque<bool> bits_;   // the line's level, one entry per mouse bit time
  std::uint64_t base_ = 0;  // mouse bit index of bits_.front()
  double hunt_ = 0;         // where the receiver next looks for a start bit
  bool armed_ = true;       // the line was high since the last frame, so a low is an edge
};

// The whole of bytes as a receiver at readerBaud gets them, with the line
// idle after the last frame.
std::vector<std::uint8_t> receiveAll(const std::vector<std::uint8_t> &bytes, FrameFormat frame,
                                     int mouseBaud, int readerBaud);

}  // namespace mscmouse::sim
