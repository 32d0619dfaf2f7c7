// SPDX-License-Identifier: MIT
// Makes the valid and the garbage byte streams the benchmarks decode.
#include "streams.hpp"

namespace msc::bench {

// Builds repeatable input: one stream computes each byte from its index, the other draws from a
// fixed-seed generator, removes chance headers and then plants real ones.
std::vector<std::uint8_t> validStream(std::size_t size) {
  std::vector<std::uint8_t> stream(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t packet = i / 5;
    stream[i] = i % 5 == 0 ? static_cast<std::uint8_t>(0x80 + packet % 8)
                           : static_cast<std::uint8_t>(packet * 7 + i % 5 * 31);
  }
  return stream;
}

std::vector<std::uint8_t> garbageStream(std::size_t size) {
  std::vector<std::uint8_t> stream(size);
  std::uint32_t state = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::uint8_t byte = static_cast<std::uint8_t>(state);
    // Flipping this bit breaks the header pattern: 0x83 becomes 0xC3.
    if ((byte & 0xF8) == 0x80) byte ^= 0x40;
    stream[i] = byte;
  }
  // Starting at 59 puts the four data bytes at 60 to 63, the end of the 64-byte block.
  for (std::size_t at = 59; at + 5 <= size; at += 64) stream[at] = 0x87;
  return stream;
}

}  // namespace msc::bench
