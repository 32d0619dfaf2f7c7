// SPDX-License-Identifier: MIT
// The benchmarks' yardstick: a decoder written byte by byte through the ring.
#include "straightforward_decoder.hpp"

namespace msc::bench {
namespace {

// Decodes bytes into pointer events through a ring kept on the device, so a packet cut off at the
// end of one call is finished by the next. Each byte is stored alone, then five are peeked without
// consuming them. A valid header takes all five and calls the sink; any other first byte is
// dropped alone, and framing retries from the byte after it.
std::uint8_t *next(ByteRing &ring, std::uint8_t *position) {
  return position + 1 == ring.data + MSC_RING_CAPACITY ? ring.data : position + 1;
}

void append(ByteRing &ring, std::uint8_t byte) {
  if (ring.count >= MSC_RING_CAPACITY) return;
  *ring.writePtr = byte;
  ring.writePtr = next(ring, ring.writePtr);
  ++ring.count;
}

int peek(ByteRing &ring, std::uint8_t *destination, int n) {
  const int m = n < ring.count ? n : ring.count;
  std::uint8_t *position = ring.readPtr;
  for (int i = 0; i < m; ++i) {
    destination[i] = *position;
    position = next(ring, position);
  }
  return m;
}

bool take(ByteRing &ring, std::uint8_t *destination, int n) {
  // All or nothing: with fewer than n bytes stored, none is consumed.
  if (ring.count < n) return false;
  for (int i = 0; i < n; ++i) {
    destination[i] = *ring.readPtr;
    ring.readPtr = next(ring, ring.readPtr);
    --ring.count;
  }
  return true;
}

}  // namespace

int straightforwardProcessRawEvents(DeviceRecord *device, void *, int size,
                                    const std::uint8_t *bytes) {
  ByteRing &ring = *device->ring;
  PointerEvent event{};
  event.kind = MSC_EVENT_KIND_POINTER;
  event.length = MSC_EVENT_LENGTH;
  std::uint8_t window[5];
  for (int i = 0; i < size; ++i) {
    append(ring, bytes[i]);
    while (peek(ring, window, 5) == 5) {
      if ((window[0] & 0xF8) != 0x80) {
        take(ring, window, 1);
        continue;
      }
      take(ring, window, 5);
      int buttons = 0;
      // A clear bit means pressed: 0x83 lacks only the 4 bit, so it gives left alone.
      if (!(window[0] & 4)) buttons |= MSC_BUTTON_LEFT;
      if (!(window[0] & 1)) buttons |= MSC_BUTTON_RIGHT;
      if (!(window[0] & 2)) buttons |= MSC_BUTTON_MIDDLE;
      event.buttons = buttons;
      // Two signed steps add up to -256 to 254, too wide for eight bits; 0xFF and 0x03 give 2.
      event.dx = static_cast<std::int16_t>(static_cast<std::int8_t>(window[1]) +
                                           static_cast<std::int8_t>(window[3]));
      event.dy = static_cast<std::int16_t>(
          -(static_cast<std::int8_t>(window[2]) + static_cast<std::int8_t>(window[4])));
      device->sink(device, &event);
    }
  }
  return 0;
}

}  // namespace msc::bench
