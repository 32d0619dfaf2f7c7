// SPDX-License-Identifier: MIT
// Binds the driver to a port through mscConfig and runs its entry points.
#include "driver_binding.hpp"

#include <climits>
#include <type_traits>
#include <utility>

namespace mscmouse {

DriverBinding::DriverBinding(PortRecord *port, Handler handler) : handler_(std::move(handler)) {
  static_assert(std::is_standard_layout<Binding>::value, "DeviceRecord * casts back to Binding");
  binding_.record.port = port;
  binding_.record.ring = &ring_;
  binding_.owner = this;
}

DriverBinding::~DriverBinding() { disable(); }

bool DriverBinding::configure() {
  if (mscConfig(&binding_.record, &DriverBinding::sink) != 0) return false;
  configured_ = true;
  return true;
}

bool DriverBinding::enable() {
  if (!configured_) return false;
  enabled_ = binding_.record.enable(&binding_.record) == 0;
  return enabled_;
}

void DriverBinding::disable() {
  if (!enabled_) return;
  binding_.record.disable(&binding_.record);
  enabled_ = false;
}

void DriverBinding::feed(const std::uint8_t *bytes, std::size_t size) {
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

void DriverBinding::dropPending() {
  ring_.readPtr = ring_.data;
  ring_.writePtr = ring_.data;
  ring_.count = 0;
}

int DriverBinding::sink(DeviceRecord *device, PointerEvent *event) {
  DriverBinding &self = *reinterpret_cast<Binding *>(device)->owner;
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
