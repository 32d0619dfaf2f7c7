// SPDX-License-Identifier: MIT
// A host for the driver tests: records bound to a fake port, and a sink.
#include "driver_harness.hpp"

#include <ostream>
#include <type_traits>

namespace harness {

std::ostream &operator<<(std::ostream &out, const Packet &packet) {
  return out << "{dx " << packet.dx << ", dy " << packet.dy << ", buttons " << packet.buttons
             << "}";
}

static_assert(std::is_standard_layout_v<Host>, "the sink finds its Host from the device record");

int recordingSink(DeviceRecord *device, PointerEvent *event) {
  // The device record is the first member of Host.
  Host &host = *reinterpret_cast<Host *>(device);
  host.packets.push_back({event->dx, event->dy, event->buttons});
  host.events.push_back(*event);
  return 0;
}

Host::Host(const char *settings, const void *deviceRef) {
  // The host's own pointers, as a display server would pass them.
  port.record.settings = settings;
  port.record.deviceRef = deviceRef;
  device.port = &port.record;
  device.ring = &ring;
}

int Host::config() { return mscConfig(&device, recordingSink); }

int Host::feed(const std::vector<std::uint8_t> &chunk) {
  return feed(static_cast<int>(chunk.size()), chunk.data());
}

int Host::feed(int size, const std::uint8_t *bytes) {
  return device.processRawEvents(&device, nullptr, size, bytes);
}

std::vector<std::uint8_t> Host::pending() const {
  std::vector<std::uint8_t> bytes;
  const std::uint8_t *at = ring.readPtr;
  for (int i = 0; i < ring.count; ++i) {
    bytes.push_back(*at);
    if (++at == ring.data + MSC_RING_CAPACITY) at = ring.data;
  }
  return bytes;
}

}  // namespace harness
