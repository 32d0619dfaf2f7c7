// SPDX-License-Identifier: MIT
// Empties a device's ByteRing; the ring's other operations are inline in its header.
#include "byte_ring.hpp"

#include <cstring>

namespace msc::ring {

void reset(ByteRing &ring) {
  std::memset(ring.data, 0, sizeof ring.data);
  ring.readPtr = ring.data;
  ring.writePtr = ring.data;
  ring.count = 0;
}

}  // namespace msc::ring
