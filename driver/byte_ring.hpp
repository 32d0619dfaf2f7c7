// Operations on a device's ByteRing. Internal to the driver: the host only
// provides the storage.
#pragma once

#include <cstdint>

#include "msc_byte_ring.h"

namespace msc::ring {

// Zeroes the storage and empties the ring.
void reset(ByteRing &ring);

// Stores one byte; a byte that finds the ring full is lost.
void append(ByteRing &ring, std::uint8_t byte);

// All or nothing: copies and removes n bytes, or returns false and leaves
// the ring as it was when fewer than n are held.
bool take(ByteRing &ring, std::uint8_t *destination, int n);

// Copies up to n bytes from the front without removing them; returns how
// many were copied.
int peek(const ByteRing &ring, std::uint8_t *destination, int n);

// Empties the ring.
void drain(ByteRing &ring);

}  // namespace msc::ring
