// SPDX-License-Identifier: MIT
// An independent decoding of a whole byte stream in one pass, written from
// the packet format alone: the answer every split of the stream into chunks
// must reproduce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace msc::fuzz {

struct ReferenceEvent {
  std::size_t start;  // offset of the header in the stream
  int dx;
  int dy;
  int buttons;
};

struct ReferenceDecoding {
  std::vector<ReferenceEvent> events;
  std::size_t pendingFrom;  // the bytes from here on are left over
};

inline ReferenceDecoding decodeWhole(const std::uint8_t *stream, std::size_t size) {
  ReferenceDecoding result{{}, 0};
  std::size_t at = 0;
  while (size - at >= 5) {
    const std::uint8_t header = stream[at];
    if (header < 0x80 || header > 0x87) {
      ++at;
      continue;
    }
    const auto data = [&](int i) {
      return static_cast<int>(static_cast<std::int8_t>(stream[at + i]));
    };
    int buttons = 0;
    if ((header & 0x04) == 0) buttons |= 1;  // left
    if ((header & 0x01) == 0) buttons |= 2;  // right
    if ((header & 0x02) == 0) buttons |= 4;  // middle
    result.events.push_back({at, data(1) + data(3), -(data(2) + data(4)), buttons});
    at += 5;
  }
  result.pendingFrom = at;
  return result;
}

}  // namespace msc::fuzz
