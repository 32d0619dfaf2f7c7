// SPDX-License-Identifier: MIT
// The byte streams the benchmarks decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace msc::bench {

// Back-to-back valid packets: every header 0x80..0x87, every data value.
std::vector<std::uint8_t> validStream(std::size_t size);

// Mostly bytes that cannot start a packet, so that framing resynchronises
// one byte at a time, with one valid packet in every 64 bytes.
std::vector<std::uint8_t> garbageStream(std::size_t size);

}  // namespace msc::bench
