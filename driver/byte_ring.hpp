// Operations on a device's ByteRing. Internal to the driver: the host only
// provides the storage. The per-byte operations are inline because the
// decoder calls them for every byte of a slow line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "msc_byte_ring.h"

namespace msc::ring {

namespace detail {

inline std::uint8_t *advance(ByteRing &ring, std::uint8_t *position, int n) {
  std::ptrdiff_t offset = (position - ring.data) + n;
  if (offset >= MSC_RING_CAPACITY) offset -= MSC_RING_CAPACITY;
  return ring.data + offset;
}

// Copies n held bytes from the front, in at most two pieces around the wrap.
inline void copyFront(const ByteRing &ring, std::uint8_t *destination, int n) {
  const std::ptrdiff_t start = ring.readPtr - ring.data;
  if (start + n <= MSC_RING_CAPACITY) {  // the common case: one piece
    std::memcpy(destination, ring.readPtr, static_cast<std::size_t>(n));
    return;
  }
  const int first = static_cast<int>(std::min<std::ptrdiff_t>(n, MSC_RING_CAPACITY - start));
  std::memcpy(destination, ring.readPtr, static_cast<std::size_t>(first));
  std::memcpy(destination + first, ring.data, static_cast<std::size_t>(n - first));
}

}  // namespace detail

// Zeroes the storage and empties the ring.
void reset(ByteRing &ring);

// Stores one byte; a byte that finds the ring full is lost.
inline void append(ByteRing &ring, std::uint8_t byte) {
  if (ring.count >= MSC_RING_CAPACITY) return;
  *ring.writePtr = byte;
  ++ring.count;
  ring.writePtr = detail::advance(ring, ring.writePtr, 1);
}

// All or nothing: copies and removes n bytes, or returns false and leaves
// the ring as it was when fewer than n are held.
inline bool take(ByteRing &ring, std::uint8_t *destination, int n) {
  if (n < 0 || ring.count < n) return false;
  detail::copyFront(ring, destination, n);
  ring.readPtr = detail::advance(ring, ring.readPtr, n);
  ring.count -= n;
  return true;
}

// Copies up to n bytes from the front without removing them; returns how
// many were copied.
inline int peek(const ByteRing &ring, std::uint8_t *destination, int n) {
  const int m = std::max(0, std::min(n, ring.count));
  detail::copyFront(ring, destination, m);
  return m;
}

// Empties the ring.
void drain(ByteRing &ring);

}  // namespace msc::ring
