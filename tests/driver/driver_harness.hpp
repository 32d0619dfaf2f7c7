// SPDX-License-Identifier: MIT
// A host for driving the shared library in tests, the way a display server
// does: records it owns, a fake port that logs every call in order, and an
// ErrorF that keeps every call it receives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mscdriver.h"

namespace harness {

struct ErrorFCall {
  std::string format;
  std::string text;
};

// Every ErrorF call since the last clearDiagnostics(), in order.
const std::vector<ErrorFCall> &diagnostics();
void clearDiagnostics();
// All ErrorF output since the last clearDiagnostics(), joined.
std::string diagnosticText();

struct FakePort {
  PortRecord record;  // first, so the operations can cast back
  int openResult = 0;
  std::vector<std::string> calls;  // "open", "close", "control 0 <text>", "control 6"
};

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
