// SPDX-License-Identifier: MIT
// Operations on a device's ByteRing. Internal to the driver: the host only
// provides the storage. Inline because the decoder calls them for every
// chunk of a slow line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "msc_byte_ring.h"

namespace msc::ring {

namespace detail {

// A power of two, so a position wraps with a mask instead of a branch.
static_assert((MSC_RING_CAPACITY & (MSC_RING_CAPACITY - 1)) == 0, "ring capacity is 2^n");
constexpr std::ptrdiff_t kWrap = MSC_RING_CAPACITY - 1;

inline std::ptrdiff_t offsetOf(const ByteRing &ring, const std::uint8_t *position) {
  return position - ring.data;
}

}  // namespace detail

// Zeroes the storage and empties the ring.
void reset(ByteRing &ring);

// Stores n bytes in order; those that find the ring full are lost.
inline void append(ByteRing &ring, const std::uint8_t *bytes, int n) {
  const int room = MSC_RING_CAPACITY - ring.count;
  if (n > room) n = room;
  if (n <= 0) return;
  std::uint8_t *const data = ring.data;
  std::ptrdiff_t at = detail::offsetOf(ring, ring.writePtr);
  for (int i = 0; i < n; ++i) {
    data[at] = bytes[i];
    at = (at + 1) & detail::kWrap;
  }
  ring.writePtr = data + at;
  ring.count += n;
}

// All or nothing: copies and removes n bytes, or returns false and leaves
// the ring as it was when fewer than n are held.
inline bool take(ByteRing &ring, std::uint8_t *destination, int n) {
  if (n < 0 || ring.count < n) return false;
  const std::ptrdiff_t start = detail::offsetOf(ring, ring.readPtr);
  for (int i = 0; i < n; ++i) destination[i] = ring.data[(start + i) & detail::kWrap];
  ring.count -= n;
  ring.readPtr = ring.data + ((start + n) & detail::kWrap);
  return true;
}

// For a packet whose first n bytes (1 to 5, no more than the ring holds)
// are at the front: copies five bytes of storage from the front into
// destination, which has room for them, and removes the n. A fixed count of
// single-byte reads has no branch per byte and still forwards from the
// single-byte stores that put the bytes there; those past the count are the
// ring's own storage.
inline void takeFrontOfFive(ByteRing &ring, std::uint8_t *destination, int n) {
  const std::ptrdiff_t start = detail::offsetOf(ring, ring.readPtr);
  for (int i = 0; i < 5; ++i) destination[i] = ring.data[(start + i) & detail::kWrap];
  ring.count -= n;
  ring.readPtr = ring.data + ((start + n) & detail::kWrap);
}

}  // namespace msc::ring
