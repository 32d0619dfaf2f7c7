// SPDX-License-Identifier: MIT
// A host for driving the shared library in tests, the way a display server
// does: records it owns, bound to the test host's fake port and messages
// (tests/support), which the fuzzers use too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "captured_messages.hpp"
#include "fake_port.hpp"
#include "mscdriver.h"

namespace harness {

using msc::test_host::FakePort;

struct Packet {
  std::int16_t dx;
  std::int16_t dy;
  std::int32_t buttons;
  bool operator==(const Packet &other) const {
    return dx == other.dx && dy == other.dy && buttons == other.buttons;
  }
};

std::ostream &operator<<(std::ostream &out, const Packet &packet);

// A device record bound to a fake port, with its ring and a sink that keeps
// what it receives.
class Host {
 public:
  explicit Host(const char *settings = "8N1 1200", const void *deviceRef = "/dev/ttyS0");
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  int config();  // mscConfig with this host's sink
  int feed(const std::vector<std::uint8_t> &chunk);
  int feed(int size, const std::uint8_t *bytes);
  std::vector<std::uint8_t> pending() const;  // the bytes the ring holds, oldest first

  DeviceRecord device{};
  FakePort port{};
  ByteRing ring{};
  std::vector<Packet> packets;
  std::vector<PointerEvent> events;  // whole records, as the sink saw them
};

// The sink Host::config installs.
int recordingSink(DeviceRecord *device, PointerEvent *event);

}  // namespace harness
