#include "packet_decoder.hpp"

#include "byte_ring.hpp"
#include "msc_pointer_event.h"

namespace msc {
namespace {

constexpr int kPacketSize = 5;

constexpr bool isHeader(std::uint8_t byte) { return (byte & 0xF8) == 0x80; }

// Header bits are 0 while pressed: bit 2 left, bit 1 middle, bit 0 right.
constexpr std::int32_t buttonMaskOf(unsigned headerBits) {
  const unsigned pressed = ~headerBits & 7u;
  return static_cast<std::int32_t>(((pressed >> 2) & 1u) * MSC_BUTTON_LEFT |
                                   (pressed & 1u) * MSC_BUTTON_RIGHT |
                                   ((pressed >> 1) & 1u) * MSC_BUTTON_MIDDLE);
}

// One load per packet instead of the bit shuffle.
inline std::int32_t buttonMask(std::uint8_t header) {
  static constexpr std::int32_t kMasks[8] = {buttonMaskOf(0), buttonMaskOf(1), buttonMaskOf(2),
                                             buttonMaskOf(3), buttonMaskOf(4), buttonMaskOf(5),
                                             buttonMaskOf(6), buttonMaskOf(7)};
  return kMasks[header & 7u];
}

constexpr std::int16_t movement(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::int16_t>(static_cast<std::int8_t>(first) +
                                   static_cast<std::int8_t>(second));
}

// The record one call hands to the sink. kind, length, extra1 and extra2 are
// set once, before the call's first packet: a sink that changes them finds
// its changes again in the next packet of the same call. A call that frames
// no packet never touches the record.
class Delivery {
 public:
  explicit Delivery(DeviceRecord *device) : device_(device) {}

  // Decodes the packet at p and hands it to the sink the device holds now:
  // a sink may replace itself for the packets that follow.
  void operator()(const std::uint8_t *p) {
    if (!started_) start();
    event_.buttons = buttonMask(p[0]);
    event_.dx = movement(p[1], p[3]);
    event_.dy = static_cast<std::int16_t>(-movement(p[2], p[4]));
    device_->sink(device_, &event_);
  }

 private:
  void start() {
    event_ = PointerEvent{};
    event_.kind = MSC_EVENT_KIND_POINTER;
    event_.length = MSC_EVENT_LENGTH;
    event_.extra1 = 0;
    event_.extra2 = 0;
    started_ = true;
  }

  DeviceRecord *device_;
  PointerEvent event_;  // unset until start(): a call that frames nothing costs nothing
  bool started_ = false;
};

// Frames bytes[0..size) from the front; returns the offset of the first byte
// that could not be framed because fewer than five remain after it.
int frame(Delivery &deliver, const std::uint8_t *bytes, int size) {
  int at = 0;
  while (size - at >= kPacketSize) {
    if (isHeader(bytes[at])) {
      deliver(bytes + at);
      at += kPacketSize;
    } else {
      ++at;
    }
  }
  return at;
}

// Frames the bytes held in the ring, taking each packet out before the sink
// sees it, until fewer than five are left.
void frameRing(Delivery &deliver, ByteRing &ring) {
  std::uint8_t window[kPacketSize];
  while (ring.count >= kPacketSize) {
    if (isHeader(*ring.readPtr)) {
      ring::take(ring, window, kPacketSize);
      deliver(window);
    } else {
      ring::take(ring, window, 1);
    }
  }
}

void dump(int size, const std::uint8_t *bytes) {
  ErrorF("Size=%d: ", size);
  for (int i = 0; i < size; ++i) ErrorF("%02x, ", static_cast<unsigned>(bytes[i]));
  ErrorF("\n");
}

}  // namespace

int processRawEvents(DeviceRecord *device, void * /*hostArgument*/, int size,
                     const std::uint8_t *bytes) {
  if (ddxDebug) dump(size, bytes);
  if (size < 0) size = 0;
  ByteRing &ring = *device->ring;
  Delivery deliver(device);

  if (size < kPacketSize - 1) {
    // A few bytes, as a slow serial line delivers them: they join the
    // pending bytes in the ring and are framed there. Any surplus the host
    // left is framed first, so every byte finds room.
    if (ring.count >= kPacketSize) frameRing(deliver, ring);
    for (int i = 0; i < size; ++i) ring::append(ring, bytes[i]);
    frameRing(deliver, ring);
    return 0;
  }

  // The ring normally holds at most four bytes between calls; frame any
  // surplus there so the seam below never needs more.
  frameRing(deliver, ring);

  // Join the pending bytes to four bytes of the chunk and frame across the
  // seam: that always moves framing past every pending byte.
  int at = 0;
  if (ring.count > 0) {
    const int pending = ring.count;
    std::uint8_t seam[2 * kPacketSize - 2];
    ring::take(ring, seam, pending);
    for (int i = 0; i < kPacketSize - 1; ++i) seam[pending + i] = bytes[i];
    at = frame(deliver, seam, pending + kPacketSize - 1) - pending;
  }

  at += frame(deliver, bytes + at, size - at);
  for (int i = at; i < size; ++i) ring::append(ring, bytes[i]);
  return 0;
}

}  // namespace msc
