// SPDX-License-Identifier: MIT
// processRawEvents: frames and decodes the bytes of a chunk, and keeps the tail.
#include "packet_decoder.hpp"

#include <cstring>

#include "byte_ring.hpp"
#include "msc_packet.h"
#include "msc_pointer_event.h"

namespace msc {
namespace {

constexpr int kPacketSize = MSC_PACKET_SIZE;

constexpr bool isHeader(std::uint8_t byte) { return (byte & MSC_HEADER_MASK) == MSC_HEADER_MARK; }

// Header bits are 0 while pressed.
constexpr std::int32_t buttonMaskOf(unsigned headerBits) {
  const auto pressed = [headerBits](unsigned bit) { return (headerBits & bit) == 0; };
  return (pressed(MSC_HEADER_LEFT_RELEASED) ? MSC_BUTTON_LEFT : 0) |
         (pressed(MSC_HEADER_RIGHT_RELEASED) ? MSC_BUTTON_RIGHT : 0) |
         (pressed(MSC_HEADER_MIDDLE_RELEASED) ? MSC_BUTTON_MIDDLE : 0);
}

// One load per packet instead of the bit shuffle.
inline std::int32_t buttonMask(std::uint8_t header) {
  static constexpr std::int32_t kMasks[8] = {buttonMaskOf(0), buttonMaskOf(1), buttonMaskOf(2),
                                             buttonMaskOf(3), buttonMaskOf(4), buttonMaskOf(5),
                                             buttonMaskOf(6), buttonMaskOf(7)};
  return kMasks[header & MSC_HEADER_BUTTON_BITS];
}

constexpr std::int16_t movement(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::int16_t>(static_cast<std::int8_t>(first) +
                                   static_cast<std::int8_t>(second));
}

// Bytes at the front of the ring that cannot start a packet leave it, as
// long as the ring and the `size` chunk bytes after it hold five from there.
inline void dropNonHeaders(ByteRing &ring, int size) {
  while (ring.count > 0 && size >= kPacketSize - ring.count && !isHeader(*ring.readPtr)) {
    std::uint8_t skipped;
    ring::take(ring, &skipped, 1);
  }
}

// Frames the stream that is the bytes held in the ring followed by the
// chunk, from a ring that dropNonHeaders has left, and keeps the bytes after
// the stream's last packet, at most four, in the ring. Kept out of line:
// framing needs many registers, and a call from a slow line that only
// stores a byte should not set them up. It returns the decoder's result so
// that decode can end in it.
[[gnu::noinline]] int frameAndKeep(DeviceRecord *device, ByteRing &ring, int size,
                                   const std::uint8_t *bytes) {
  // kind, length, extra1 and extra2 are set once, before the call's first
  // packet: a sink that changes them finds its changes again in the next
  // packet of the call.
  PointerEvent event{};
  event.kind = MSC_EVENT_KIND_POINTER;
  event.length = MSC_EVENT_LENGTH;
  const auto deliver = [&](const std::uint8_t *packet) {
    event.buttons = buttonMask(packet[MSC_PACKET_HEADER]);
    event.dx = movement(packet[MSC_PACKET_X1], packet[MSC_PACKET_X2]);
    event.dy = static_cast<std::int16_t>(-movement(packet[MSC_PACKET_Y1], packet[MSC_PACKET_Y2]));
    device->sink(device, &event);  // read anew: a sink may replace itself
  };

  // A packet that starts in the ring takes its first bytes from there and
  // the rest from the chunk; it has left the ring before the sink sees it.
  // Any surplus the host left in the ring is framed here too, so the tail
  // below always finds room.
  int at = 0;
  while (ring.count > 0 && size - at >= kPacketSize - ring.count) {
    // Room for a whole packet after the held bytes, so that the common
    // case copies five bytes at once rather than counting them.
    std::uint8_t packet[2 * kPacketSize - 1];
    const int held = ring.count < kPacketSize ? ring.count : kPacketSize;
    ring::takeFrontOfFive(ring, packet, held);
    if (held < kPacketSize && size - at >= kPacketSize) {
      std::memcpy(packet + held, bytes + at, kPacketSize);
    } else {
      for (int i = held; i < kPacketSize; ++i) packet[i] = bytes[at + i - held];
    }
    at += kPacketSize - held;
    deliver(packet);
    dropNonHeaders(ring, size - at);
  }

  // Once the ring is empty, the rest of the chunk is framed where it lies.
  const std::uint8_t *p = bytes + at;
  const std::uint8_t *const end = bytes + size;
  while (end - p >= kPacketSize) {
    if (isHeader(*p)) {
      deliver(p);
      p += kPacketSize;
    } else {
      ++p;
    }
  }
  ring::append(ring, p, static_cast<int>(end - p));
  return 0;
}

// One path for every chunk size: the ring and the chunk are one stream.
// Packets that start in the ring are completed from the chunk, the rest of
// the chunk is framed where it lies, and the stream's last few bytes wait in
// the ring for the next chunk.
inline int decode(DeviceRecord *device, int size, const std::uint8_t *bytes) {
  if (size < 0) size = 0;
  ByteRing &ring = *device->ring;
  // Before framing is set up, so that a byte from a slow line that
  // completes no packet costs little more than its store.
  dropNonHeaders(ring, size);
  if (size < kPacketSize - ring.count) {
    ring::append(ring, bytes, size);
    return 0;
  }
  return frameAndKeep(device, ring, size, bytes);
}

// Kept out of line, so that the dump's calls weigh only on a call with
// ddxDebug set.
[[gnu::noinline]] int dumpThenDecode(DeviceRecord *device, int size, const std::uint8_t *bytes) {
  ErrorF("Size=%d: ", size);
  for (int i = 0; i < size; ++i) ErrorF("%02x, ", static_cast<unsigned>(bytes[i]));
  ErrorF("\n");
  return decode(device, size, bytes);
}

}  // namespace

int processRawEvents(DeviceRecord *device, void * /*hostArgument*/, int size,
                     const std::uint8_t *bytes) {
  if (ddxDebug) return dumpThenDecode(device, size, bytes);
  return decode(device, size, bytes);
}

}  // namespace msc
