// SPDX-License-Identifier: MIT
// Byte streams written out for the scorer's and the watch's tables.
#pragma once

#include <initializer_list>

#include "stream_analysis.hpp"

namespace mscmouse {

inline ByteStream repeat(const ByteStream &unit, int times) {
  ByteStream out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

inline ByteStream join(std::initializer_list<ByteStream> parts) {
  ByteStream out;
  for (const ByteStream &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace mscmouse
