// SPDX-License-Identifier: MIT
// Models what a UART at one rate receives from a mouse sending at another.
#include "line_model.hpp"

#include <cmath>

namespace mscmouse::sim {

void LineModel::send(const std::vector<std::uint8_t> &bytes) {
  for (const std::uint8_t byte : bytes) {
    bits_.push_back(false);
    for (int bit = 0; bit < frame_.dataBits; ++bit) bits_.push_back((byte >> bit) & 1u);
    for (int bit = 0; bit < frame_.stopBits; ++bit) bits_.push_back(true);
  }
}

void LineModel::idle(int bits) { bits_.insert(bits_.end(), static_cast<std::size_t>(bits), true); }

bool LineModel::levelAt(double bit) const {
  const double index = std::floor(bit) - static_cast<double>(base_);
  if (index < 0) return true;
  return bits_[static_cast<std::size_t>(index)];
}

std::vector<std::uint8_t> LineModel::receive(int readerBaud) {
  // One receiver bit time in mouse bit times.
  const double step = static_cast<double>(mouseBaud_) / readerBaud;
  const double end = sentBits();
  std::vector<std::uint8_t> received;
  while (true) {
    // A frame starts at a falling edge: the first bit boundary where the
    // line is low after having been high since the last frame.
    double start = hunt_;
    while (start < end) {
      if (levelAt(start))
        armed_ = true;
      else if (armed_)
        break;
      start = std::floor(start) + 1;
    }
    if (start >= end) {
      hunt_ = start;
      break;
    }
    const double stopSample = start + 9.5 * step;
    if (stopSample >= end) {
      hunt_ = start;
      break;
    }
    unsigned byte = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (levelAt(start + (1.5 + bit) * step)) byte |= 1u << bit;
    received.push_back(levelAt(stopSample) ? static_cast<std::uint8_t>(byte) : 0x00);
    // A UART hunts for the next start bit from the middle of the stop bit.
    hunt_ = stopSample;
    armed_ = false;
  }
  // Bits before the hunt point are never sampled again.
  while (!bits_.empty() && static_cast<double>(base_ + 1) <= std::floor(hunt_)) {
    bits_.pop_front();
    ++base_;
  }
  return received;
}

std::vector<std::uint8_t> receiveAll(const std::vector<std::uint8_t> &bytes, FrameFormat frame,
                                     int mouseBaud, int readerBaud) {
  LineModel line(frame, mouseBaud);
  line.send(bytes);
  // Enough idle for the slowest receiver to finish its last frame.
  line.idle(static_cast<int>(std::ceil(11.0 * mouseBaud / readerBaud)) + 11);
  return line.receive(readerBaud);
}

}  // namespace mscmouse::sim
