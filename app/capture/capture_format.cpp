#include "capture_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace mscmouse {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char kExample[] = "0.018342 87 05 fd 03 fe";

}  // namespace

std::string formatCaptureLine(double seconds, const std::uint8_t *bytes, std::size_t size) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", seconds);
  std::string line = stamp;
  line.reserve(line.size() + 3 * size);
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    line += ' ';
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 15];
  }
  return line;
}

std::optional<CaptureChunk> parseCaptureLine(const std::string &line) {
  std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string::npos || line[start] == '#') return std::nullopt;

  std::istringstream fields(line);
  std::string stamp;
  fields >> stamp;
  char *end = nullptr;
  CaptureChunk chunk;
  chunk.seconds = std::strtod(stamp.c_str(), &end);
  if (end == stamp.c_str() || *end != '\0' || !std::isfinite(chunk.seconds) || chunk.seconds < 0) {
    throw CaptureFormatError("\"" + stamp + "\" is not a time in seconds; a line reads like \"" +
                             kExample + "\"");
  }
  std::string byte;
  while (fields >> byte) {
    const int high = byte.size() == 2 ? hexDigit(byte[0]) : -1;
    const int low = byte.size() == 2 ? hexDigit(byte[1]) : -1;
    if (high < 0 || low < 0)
      throw CaptureFormatError("\"" + byte +
                               "\" is not a byte as two hex digits; a line reads "
                               "like \"" +
                               kExample + "\"");
    chunk.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  if (chunk.bytes.empty())
    throw CaptureFormatError("the line has a time but no bytes; a line reads like \"" +
                             std::string(kExample) + "\"");
  return chunk;
}

std::vector<CaptureChunk> readCapture(std::istream &in, const std::string &name) {
  std::vector<CaptureChunk> chunks;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    try {
      if (auto chunk = parseCaptureLine(line)) chunks.push_back(std::move(*chunk));
    } catch (const CaptureFormatError &e) {
      throw CaptureFormatError(name + " line " + std::to_string(number) + ": " + e.what());
    }
  }
  return chunks;
}

}  // namespace mscmouse
