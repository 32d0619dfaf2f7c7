// SPDX-License-Identifier: MIT
// Encodes motion and buttons as five-byte Mouse Systems packets.
#include "packet_encoder.hpp"

#include <stdexcept>
#include <string>

#include "mouse_buttons.hpp"

namespace mscmouse::sim {
namespace {

// Keeps the low eight bits, the two's complement form: -3 becomes 0xFD.
std::uint8_t signedByte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

Packet encodePacket(const Step &step) {
  // Checked before encoding, because signedByte would silently wrap a larger half.
  if (step.dx < -kMaxStepMove || step.dx > kMaxStepMove || step.dy < -kMaxStepMove ||
      step.dy > kMaxStepMove) {
    throw std::out_of_range("a packet moves at most 254 counts per axis, not (" +
                            std::to_string(step.dx) + ", " + std::to_string(step.dy) + ")");
  }
  // The wire's Y counts upward.
  const int up = -step.dy;
  // Division truncates toward zero and the second move takes the remainder, so no count is lost:
  // 253 splits into 126 and 127, -253 into -126 and -127. Even at the limit, both halves stay
  // within -127..127.
  const int x1 = step.dx / 2;
  const int y1 = up / 2;
  Packet packet{};
  packet[MSC_PACKET_HEADER] = headerOfButtons(step.buttons);
  packet[MSC_PACKET_X1] = signedByte(x1);
  packet[MSC_PACKET_Y1] = signedByte(y1);
  packet[MSC_PACKET_X2] = signedByte(step.dx - x1);
  packet[MSC_PACKET_Y2] = signedByte(up - y1);
  return packet;
}

std::vector<std::uint8_t> encodeSteps(const std::vector<Step> &steps) {
  return encodeEach(steps, encodePacket);
}

}  // namespace mscmouse::sim
