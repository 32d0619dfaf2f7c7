// SPDX-License-Identifier: MIT
// Cuts a device's byte stream into five-byte Mouse Systems packets.
#pragma once

#include <cstdint>

#include "msc_host.h"

namespace msc {

// Dumps the chunk while ddxDebug is set, then delivers one PointerEvent to
// device->sink for every complete packet of the stream so far. At most four
// bytes stay pending in device->ring. Always returns 0. Installed as the
// device's processRawEvents itself, so a host's call costs no extra hop;
// hostArgument is not used.
int processRawEvents(DeviceRecord *device, void *hostArgument, int size, const std::uint8_t *bytes);

}  // namespace msc
