// SPDX-License-Identifier: MIT
// Encodes motion and buttons as three-byte Microsoft mouse packets.
#include "microsoft_encoder.hpp"

#include <algorithm>

namespace mscmouse::sim {

// Each step becomes one packet by itself: a clamped move is split so that its top two bits go in
// the first byte and its low six in a later one.
MicrosoftPacket encodeMicrosoftPacket(const Step &step) {
  const auto dx = static_cast<std::uint8_t>(std::clamp(step.dx, -128, 127));
  const auto dy = static_cast<std::uint8_t>(std::clamp(step.dy, -128, 127));
  const unsigned left = (step.buttons & 1u) ? 0x20u : 0u;
  const unsigned right = (step.buttons & 2u) ? 0x10u : 0u;
  // For dx -3, 0xFD, the first byte gets 3 and the second 0x3D.
  return {static_cast<std::uint8_t>(0x40u | left | right | ((dy >> 4) & 0x0Cu) | (dx >> 6)),
          static_cast<std::uint8_t>(dx & 0x3Fu), static_cast<std::uint8_t>(dy & 0x3Fu)};
}

std::vector<std::uint8_t> encodeMicrosoftSteps(const std::vector<Step> &steps) {
  return encodeEach(steps, encodeMicrosoftPacket);
}

}  // namespace mscmouse::sim
