// SPDX-License-Identifier: MIT
#include "driver_harness.hpp"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <type_traits>

namespace {

std::vector<harness::ErrorFCall> &errorFCalls() {
  static std::vector<harness::ErrorFCall> calls;
  return calls;
}

}  // namespace

extern "C" {

int ddxDebug = 0;

void ErrorF(const char *format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  errorFCalls().push_back({format, text});
}
}

namespace harness {
namespace {

FakePort &fake(PortRecord *port) { return *reinterpret_cast<FakePort *>(port); }

int fakeOpen(PortRecord *port) {
  FakePort &self = fake(port);
  self.calls.push_back("open");
  if (self.openResult == 0) port->handle = 7;
  return self.openResult;
}

int fakeClose(PortRecord *port) {
  fake(port).calls.push_back("close");
  port->handle = -1;
  return 0;
}

int fakeControl(PortRecord *port, int request, void *argument) {
  std::string call = "control " + std::to_string(request);
  if (argument != nullptr) call += " " + std::string(static_cast<const char *>(argument));
  fake(port).calls.push_back(call);
  return 0;
}

const PortOps kFakeOps = {fakeOpen, fakeClose, fakeControl};

}  // namespace

const std::vector<ErrorFCall> &diagnostics() { return errorFCalls(); }
void clearDiagnostics() { errorFCalls().clear(); }

std::string diagnosticText() {
  std::string all;
  for (const ErrorFCall &call : errorFCalls()) all += call.text;
  return all;
}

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
  port.record = PortRecord{-1, deviceRef, settings, &kFakeOps};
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
