// SPDX-License-Identifier: MIT
// Binds the driver to a port through mscConfig and runs its entry points.
#include "mouse_device.hpp"

#include <climits>
#include <type_traits>
#include <utility>

namespace mscmouse {

MouseDevice::MouseDevice(PortRecord *port, Handler handler) : handler_(std::move(handler)) {
  static_assert(std::is_standard_layout<Binding>::value, "DeviceRecord * casts back to Binding");
  binding_.record.port = port;
  binding_.record.ring = &ring_;
  binding_.owner = this;
}

MouseDevice::~MouseDevice() { disable(); }

bool MouseDevice::configure() {
  if (mscConfig(&binding_.record, &MouseDevice::sink) != 0) return false;
  configured_ = true;
  return true;
}

bool MouseDevice::enable() {
  if (!configured_) return false;
  enabled_ = binding_.record.enable(&binding_.record) == 0;
  return enabled_;
}

void MouseDevice::disable() {
  if (!enabled_) return;
  binding_.record.disable(&binding_.record);
  enabled_ = false;
}

void MouseDevice::feed(const std::uint8_t *bytes, std::size_t size) {
  while (size > 0) {
    const int part = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    // The sink finds its context through the record, so hostArgument is
    // not needed.
    binding_.record.processRawEvents(&binding_.record, nullptr, part, bytes);
    bytes += part;
    size -= static_cast<std::size_t>(part);
  }
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

int MouseDevice::sink(DeviceRecord *device, PointerEvent *event) {
  MouseDevice &self = *reinterpret_cast<Binding *>(device)->owner;
  // Exceptions must not cross the driver's C frames.
  if (self.error_) return 0;
  try {
    self.handler_(*event);
  } catch (...) {
    self.error_ = std::current_exception();
  }
  return 0;
}

}  // namespace mscmouse
