// SPDX-License-Identifier: MIT
// Reads a ByteRing from outside, without the driver's own ring operations,
// so a fault in those cannot hide itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msc_byte_ring.h"

namespace msc::fuzz {

// Empty when the ring is sound; otherwise what is wrong with it.
inline std::string ringFault(const ByteRing &ring) {
  const std::ptrdiff_t read = ring.readPtr - ring.data;
  const std::ptrdiff_t write = ring.writePtr - ring.data;
  if (ring.count < 0 || ring.count > MSC_RING_CAPACITY)
    return "count " + std::to_string(ring.count) + " out of range";
  if (read < 0 || read >= MSC_RING_CAPACITY) return "readPtr outside data";
  if (write < 0 || write >= MSC_RING_CAPACITY) return "writePtr outside data";
  if (write != (read + ring.count) % MSC_RING_CAPACITY)
    return "writePtr at " + std::to_string(write) + ", not count " + std::to_string(ring.count) +
           " positions ahead of readPtr at " + std::to_string(read);
  return {};
}

// The bytes held, oldest first. Call only on a sound ring.
inline std::vector<std::uint8_t> heldBytes(const ByteRing &ring) {
  std::vector<std::uint8_t> held;
  std::ptrdiff_t position = ring.readPtr - ring.data;
  for (int i = 0; i < ring.count; ++i) {
    held.push_back(ring.data[position]);
    position = (position + 1) % MSC_RING_CAPACITY;
  }
  return held;
}

}  // namespace msc::fuzz
