// SPDX-License-Identifier: MIT
// --replay's sources: the chunks of a capture, or of a raw byte dump cut as
// the line would have delivered it, read a piece at a time so that memory
// stays the same for a source of any size, endless ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture_format.hpp"

namespace mscmouse {

// Fills up to size bytes and returns how many; 0 at the end. May throw.
using ReadSome = std::function<std::size_t(std::uint8_t *buffer, std::size_t size)>;

class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The next chunk, or nothing at the end.
  virtual std::optional<CaptureChunk> next() = 0;
};

// A capture in the text format. next() throws CaptureFormatError naming the
// source and the line: a line not in the format, a time earlier than the
// one before it, a line longer than kMaxCaptureLine.
class CaptureReader : public ChunkSource {
 public:
  CaptureReader(std::string name, ReadSome read);
  std::optional<CaptureChunk> next() override;

 private:
  // The next line without its newline, or nothing at the end.
  std::optional<std::string> nextLine();
  [[noreturn]] void refuse(const std::string &what, bool lineAtFault = true) const;

  std::string name_;
  ReadSome read_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // of the unread part of buffer_
  bool ended_ = false;
  long long lineNumber_ = 0;
  double lastSeconds_ = 0;
};

// A raw dump in chunks of about 10 ms of bytes at baud, each stamped with
// the time its last byte would have arrived.
class RawDumpReader : public ChunkSource {
 public:
  RawDumpReader(ReadSome read, int baud);
  std::optional<CaptureChunk> next() override;

 private:
  ReadSome read_;
  int baud_;
  std::size_t perChunk_;
  std::uint64_t bytesSoFar_ = 0;
  std::vector<std::uint8_t> block_;  // read ahead, so a chunk is no system call
  std::size_t taken_ = 0;            // of block_
};

}  // namespace mscmouse
