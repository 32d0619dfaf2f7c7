// SPDX-License-Identifier: MIT
// Reads a capture or a raw byte dump a piece at a time, as chunks to replay.
#include "capture_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "line_rate.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// Two chunk sources pull bytes through a ReadSome, where a count of 0 means the end. The text one
// gathers blocks in a buffer, cuts lines from it, has each parsed and checks that times do not go
// back. The raw one cuts chunks of a fixed size and works out their times from the number of bytes
// so far.
constexpr std::size_t kReadBlock = 16 * 1024;

}  // namespace

CaptureReader::CaptureReader(std::string name, ReadSome read)
    : name_(std::move(name)), read_(std::move(read)) {}

void CaptureReader::refuse(const std::string &what, bool lineAtFault) const {
  throw CaptureFormatError(
      terminalSafe(name_) + " line " + std::to_string(lineNumber_) + ": " + what, lineAtFault);
}

std::optional<std::string> CaptureReader::nextLine() {
  // Bytes before scanned are known to hold no newline, so a long line arriving in small reads is
  // not searched again from its start.
  std::size_t scanned = start_;
  while (true) {
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(scanned);
    const auto newline = std::find(begin, buffer_.end(), '\n');
    if (newline != buffer_.end()) {
      std::string line(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), newline);
      start_ = static_cast<std::size_t>(newline - buffer_.begin()) + 1;
      ++lineNumber_;
      return line;
    }
    scanned = buffer_.size();
    // Tested before each further read, so the buffer peaks at 64 KiB kept plus a 16 KiB block.
    if (buffer_.size() - start_ > kMaxCaptureLine) {
      ++lineNumber_;
      refuse("the line is longer than " + std::to_string(kMaxCaptureLine) +
             " bytes; is this a binary dump (--raw)?");
    }
    if (ended_) {
      // A last line without a newline still counts; taking it empties the unread part, so the
      // following call ends here.
      if (start_ == buffer_.size()) return std::nullopt;
      std::string last(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), buffer_.end());
      start_ = buffer_.size();
      ++lineNumber_;
      return last;
    }
    // Drop what was taken, then read on after what is left.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    // The erase moved the unread bytes to the front, so the index moves with them: 100 scanned
    // with start_ at 80 becomes 20.
    scanned -= start_;
    start_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kReadBlock);
    const std::size_t got = read_(buffer_.data() + kept, kReadBlock);
    buffer_.resize(kept + got);
    ended_ = got == 0;
  }
}

std::optional<CaptureChunk> CaptureReader::next() {
  while (std::optional<std::string> line = nextLine()) {
    std::optional<CaptureChunk> chunk;
    try {
      chunk = parseCaptureLine(*line);
    } catch (const CaptureFormatError &e) {
      refuse(e.what(), e.lineAtFault());
    }
    if (!chunk) continue;
    // Equal times pass. The first line cannot fail, since lastSeconds_ starts at 0 and a parsed
    // time has no sign.
    if (chunk->seconds < lastSeconds_) {
      refuse("the time " + formatCaptureLine(chunk->seconds, nullptr, 0) +
             " is earlier than the line before it (" + formatCaptureLine(lastSeconds_, nullptr, 0) +
             "); a capture's times never go back");
    }
    lastSeconds_ = chunk->seconds;
    return chunk;
  }
  return std::nullopt;
}

// A chunk holds at least one byte; with perChunk_ at 0, next() would report the end at once.
RawDumpReader::RawDumpReader(ReadSome read, int baud)
    : read_(std::move(read)),
      baud_(baud),
      perChunk_(std::max<std::size_t>(1, static_cast<std::size_t>(baud) / (kBitsPerByte * 100))) {}

std::optional<CaptureChunk> RawDumpReader::next() {
  CaptureChunk chunk;
  // A source may hand out less than asked (a pipe, a tty): fill the chunk.
  while (chunk.bytes.size() < perChunk_) {
    if (taken_ == block_.size()) {
      block_.resize(kReadBlock);
      block_.resize(read_(block_.data(), block_.size()));
      taken_ = 0;
      // Bytes already gathered still go out as a shorter last chunk.
      if (block_.empty()) break;
    }
    const std::size_t part = std::min(perChunk_ - chunk.bytes.size(), block_.size() - taken_);
    const auto from = block_.begin() + static_cast<std::ptrdiff_t>(taken_);
    chunk.bytes.insert(chunk.bytes.end(), from, from + static_cast<std::ptrdiff_t>(part));
    taken_ += part;
  }
  if (chunk.bytes.empty()) return std::nullopt;
  // Timing from the running total, not by adding up chunk times, keeps rounding errors from piling
  // up.
  bytesSoFar_ += chunk.bytes.size();
  chunk.seconds = lineSeconds(bytesSoFar_, baud_);
  return chunk;
}

}  // namespace mscmouse
