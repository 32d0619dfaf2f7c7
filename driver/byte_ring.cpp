#include "byte_ring.hpp"

#include <algorithm>
#include <cstring>

namespace msc::ring {
namespace {

std::uint8_t *advance(ByteRing &ring, std::uint8_t *position, int n) {
  std::ptrdiff_t offset = (position - ring.data) + n;
  if (offset >= MSC_RING_CAPACITY) offset -= MSC_RING_CAPACITY;
  return ring.data + offset;
}

// Copies n held bytes from the front, in at most two pieces around the wrap.
void copyFront(const ByteRing &ring, std::uint8_t *destination, int n) {
  const std::ptrdiff_t start = ring.readPtr - ring.data;
  const int first = static_cast<int>(std::min<std::ptrdiff_t>(n, MSC_RING_CAPACITY - start));
  std::memcpy(destination, ring.readPtr, static_cast<std::size_t>(first));
  std::memcpy(destination + first, ring.data, static_cast<std::size_t>(n - first));
}

}  // namespace

void reset(ByteRing &ring) {
  std::memset(ring.data, 0, sizeof ring.data);
  ring.readPtr = ring.data;
  ring.writePtr = ring.data;
  ring.count = 0;
}

void append(ByteRing &ring, std::uint8_t byte) {
  if (ring.count >= MSC_RING_CAPACITY) return;
  *ring.writePtr = byte;
  ++ring.count;
  ring.writePtr = advance(ring, ring.writePtr, 1);
}

bool take(ByteRing &ring, std::uint8_t *destination, int n) {
  if (n < 0 || ring.count < n) return false;
  copyFront(ring, destination, n);
  ring.readPtr = advance(ring, ring.readPtr, n);
  ring.count -= n;
  return true;
}

int peek(const ByteRing &ring, std::uint8_t *destination, int n) {
  const int m = std::max(0, std::min(n, ring.count));
  copyFront(ring, destination, m);
  return m;
}

void drain(ByteRing &ring) {
  std::uint8_t scratch;
  while (take(ring, &scratch, 1)) {
  }
}

}  // namespace msc::ring
