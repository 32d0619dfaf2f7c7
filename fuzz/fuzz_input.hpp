// SPDX-License-Identifier: MIT
// Reads a fuzzer's input as a script of small decisions. Past its end every
// read yields zero, so any input is a valid script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msc::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t remaining() const { return empty() ? 0 : size_ - at_; }

  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }

  // Up to n bytes; *got says how many there were.
  const std::uint8_t *bytes(std::size_t n, std::size_t *got) {
    const std::uint8_t *start = data_ + at_;
    *got = n < remaining() ? n : remaining();
    at_ += *got;
    return start;
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A chunk size from one script byte: mostly small, sometimes beyond the
// ring's capacity, sometimes zero or negative (an empty chunk).
inline int chunkSize(std::uint8_t code) {
  if (code == 0xFF) return INT32_MIN;
  if (code >= 0xF0) return -(code - 0xEF);
  if (code >= 0xE0) return (code - 0xDF) * 1024;
  return code;
}

}  // namespace msc::fuzz
