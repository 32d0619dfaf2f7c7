// SPDX-License-Identifier: MIT
// The decoder as a first implementation would write it, for comparison:
// every byte is appended to the ring on its own, and packets are framed by
// peeking five bytes and taking one or five, all through ring operations
// that move position by position. Its events are the driver's.
#pragma once

#include <cstdint>

#include "mscdriver.h"

namespace msc::bench {

// Same contract as the installed processRawEvents, without the dump.
int straightforwardProcessRawEvents(DeviceRecord *device, void *hostArgument, int size,
                                    const std::uint8_t *bytes);

}  // namespace msc::bench
