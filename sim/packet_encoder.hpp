// SPDX-License-Identifier: MIT
// Encodes pointer motion as five-byte Mouse Systems packets, the inverse of
// what the driver decodes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mscdriver.h"

namespace mscmouse::sim {

using Packet = std::array<std::uint8_t, MSC_PACKET_SIZE>;

// One packet's worth of motion in the driver's terms: dy positive is
// downward; buttons is the driver's mask of MSC_BUTTON_* bits.
struct Step {
  int dx = 0;
  int dy = 0;
  std::uint32_t buttons = 0;
};

// A packet carries two signed-byte moves per axis; the encoder halves a
// move, so one packet carries up to 254 counts either way.
constexpr int kMaxStepMove = 254;

// Throws std::out_of_range when dx or dy lies outside -254..254.
Packet encodePacket(const Step &step);

std::vector<std::uint8_t> encodeSteps(const std::vector<Step> &steps);

// The packets of steps back to back, whichever mouse's packets encode makes.
template <typename P>
std::vector<std::uint8_t> encodeEach(const std::vector<Step> &steps, P (*encode)(const Step &)) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(steps.size() * std::tuple_size_v<P>);
  for (const Step &step : steps) {
    const P packet = encode(step);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
  return bytes;
}

}  // namespace mscmouse::sim
