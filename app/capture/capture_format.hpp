// SPDX-License-Identifier: MIT
// The capture text format. A header comment names the format version and
// the program that wrote it; then one line per chunk read: the seconds since
// the first chunk, a blank and the bytes as two-digit lowercase hex
// separated by blanks ("0.018342 87 05 fd 03 fe"), or the word "lost" where
// the device went away and the bytes pending then were dropped. Lines
// starting with '#' are comments; captures without the header (format 1)
// read the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mscmouse {

inline constexpr int kCaptureFormat = 2;
// Times above this are typing errors, not captures (about 31 years).
inline constexpr double kMaxCaptureSeconds = 1e9;
// A line of the longest read mscmouse records, with room for comments.
inline constexpr std::size_t kMaxCaptureLine = 64 * 1024;

struct CaptureChunk {
  double seconds = 0;
  std::vector<std::uint8_t> bytes;
  bool deviceLost = false;  // a loss mark: no bytes, the pending ones dropped
};

class CaptureFormatError : public std::runtime_error {
 public:
  // lineAtFault: fixing or deleting the line would help (not so for a
  // capture in a newer format).
  explicit CaptureFormatError(const std::string &what, bool lineAtFault = true)
      : std::runtime_error(what), lineAtFault_(lineAtFault) {}
  bool lineAtFault() const { return lineAtFault_; }

 private:
  bool lineAtFault_;
};

// The header comment lines, each ending in a newline; source names what is
// captured.
std::string captureHeader(const std::string &source);

// The line without its newline.
std::string formatCaptureLine(double seconds, const std::uint8_t *bytes, std::size_t size);
std::string formatLossLine(double seconds);

// Nothing for a comment or blank line; throws CaptureFormatError saying what
// is wrong otherwise (quoting at most a short excerpt). A header of a format
// newer than this program reads is refused.
std::optional<CaptureChunk> parseCaptureLine(const std::string &line);

}  // namespace mscmouse
