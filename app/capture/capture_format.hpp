// The capture text format: one line per chunk read, the seconds since start,
// a blank and the bytes as two-digit lowercase hex separated by blanks
// ("0.018342 87 05 fd 03 fe"); lines starting with '#' are comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mscmouse {

struct CaptureChunk {
  double seconds = 0;
  std::vector<std::uint8_t> bytes;
};

class CaptureFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The line without its newline.
std::string formatCaptureLine(double seconds, const std::uint8_t *bytes, std::size_t size);

// Nothing for a comment or blank line; throws CaptureFormatError saying what
// is wrong otherwise.
std::optional<CaptureChunk> parseCaptureLine(const std::string &line);

// Every chunk of a capture; errors name the source and the line number.
std::vector<CaptureChunk> readCapture(std::istream &in, const std::string &name);

}  // namespace mscmouse
