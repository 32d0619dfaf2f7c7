#include "packet_decoder.hpp"

#include "byte_ring.hpp"
#include "msc_pointer_event.h"

namespace msc {
namespace {

constexpr int kPacketSize = 5;

constexpr bool isHeader(std::uint8_t byte) { return (byte & 0xF8) == 0x80; }

// Header bits are 0 while pressed: bit 2 left, bit 1 middle, bit 0 right.
constexpr std::int32_t buttonMask(std::uint8_t header) {
  const unsigned pressed = ~header & 7u;
  return static_cast<std::int32_t>(((pressed >> 2) & 1u) * MSC_BUTTON_LEFT |
                                   (pressed & 1u) * MSC_BUTTON_RIGHT |
                                   ((pressed >> 1) & 1u) * MSC_BUTTON_MIDDLE);
}

constexpr std::int16_t movement(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::int16_t>(static_cast<std::int8_t>(first) +
                                   static_cast<std::int8_t>(second));
}

// Decodes the packet at p and hands it to the sink the device holds now:
// a sink may replace itself for the packets that follow.
inline void deliver(DeviceRecord *device, PointerEvent &event, const std::uint8_t *p) {
  event.buttons = buttonMask(p[0]);
  event.dx = movement(p[1], p[3]);
  event.dy = static_cast<std::int16_t>(-movement(p[2], p[4]));
  device->sink(device, &event);
}

// Frames bytes[0..size) from the front; returns the offset of the first byte
// that could not be framed because fewer than five remain after it.
int frame(DeviceRecord *device, PointerEvent &event, const std::uint8_t *bytes, int size) {
  int at = 0;
  while (size - at >= kPacketSize) {
    if (isHeader(bytes[at])) {
      deliver(device, event, bytes + at);
      at += kPacketSize;
    } else {
      ++at;
    }
  }
  return at;
}

void dump(int size, const std::uint8_t *bytes) {
  ErrorF("Size=%d: ", size);
  for (int i = 0; i < size; ++i) ErrorF("%02x, ", static_cast<unsigned>(bytes[i]));
  ErrorF("\n");
}

}  // namespace

int decodeChunk(DeviceRecord *device, int size, const std::uint8_t *bytes) {
  if (ddxDebug) dump(size, bytes);
  if (size < 0) size = 0;

  ByteRing &ring = *device->ring;
  PointerEvent event{};
  event.kind = MSC_EVENT_KIND_POINTER;
  event.length = MSC_EVENT_LENGTH;
  event.extra1 = 0;
  event.extra2 = 0;

  // The ring normally holds at most four bytes between calls; frame any
  // surplus in place so the stitch below never needs more.
  std::uint8_t window[kPacketSize];
  while (ring.count >= kPacketSize) {
    ring::peek(ring, window, kPacketSize);
    if (isHeader(window[0])) {
      ring::take(ring, window, kPacketSize);
      deliver(device, event, window);
    } else {
      ring::take(ring, window, 1);
    }
  }

  // Join the pending bytes to the head of the chunk and frame across the
  // seam until framing has moved past every pending byte.
  int at = 0;
  if (ring.count > 0) {
    const int pending = ring.count;
    const int borrowed = size < kPacketSize - 1 ? size : kPacketSize - 1;
    std::uint8_t seam[2 * kPacketSize - 2];
    ring::take(ring, seam, pending);
    for (int i = 0; i < borrowed; ++i) seam[pending + i] = bytes[i];
    const int framed = frame(device, event, seam, pending + borrowed);
    if (framed < pending) {
      // The chunk ran out before the seam could be framed: everything in it
      // stays pending.
      for (int i = framed; i < pending + borrowed; ++i) ring::append(ring, seam[i]);
      return 0;
    }
    at = framed - pending;
  }

  at += frame(device, event, bytes + at, size - at);
  for (int i = at; i < size; ++i) ring::append(ring, bytes[i]);
  return 0;
}

}  // namespace msc
