// SPDX-License-Identifier: MIT
// Formats and parses the lines of a capture file, header and loss marks included.
#include "capture_format.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside_text.hpp"
#include "version.hpp"

namespace mscmouse {
namespace {

// Converts between capture chunks and their text lines. It keeps no state from one call to the
// next, so the order of times across lines is for the caller to check. Parsing skips leading
// blanks and then sorts the line: a blank one or a comment gives nothing, though a comment that
// starts like the header has its format number checked first. Anything else must be a time
// followed by hex bytes or by a single loss mark, and a line that breaks these rules ends in a
// CaptureFormatError.
const char kExample[] = "0.018342 87 05 fd 03 fe";
const char kHeaderStart[] = "# mscmouse capture, format ";
const char kLost[] = "lost";
// Enough of a bad field to find it; a capture line can be megabytes long.
constexpr std::size_t kExcerpt = 24;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Counting '\r' as a blank lets a file with CRLF line ends parse like one with plain newlines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// text quoted for a message: cut short, escaped as everything from outside is.
std::string quoted(const std::string &text) {
  const std::string excerpt = terminalSafe(std::string_view(text).substr(0, kExcerpt));
  return "\"" + excerpt + (text.size() > kExcerpt ? "..." : "") + "\"";
}

[[noreturn]] void refuse(const std::string &what) {
  throw CaptureFormatError(what + "; a line reads like \"" + kExample + "\"");
}

// Plain decimal seconds ("12" or "0.018342"), no sign, exponent or hex.
double parseSeconds(const std::string &stamp) {
  std::size_t at = 0;
  while (at < stamp.size() && isDigit(stamp[at])) ++at;
  const std::size_t whole = at;
  if (at < stamp.size() && stamp[at] == '.') {
    ++at;
    while (at < stamp.size() && isDigit(stamp[at])) ++at;
  }
  // ".5" fails for want of whole digits, "1e3" because the scan stops at the e, and "12." on its
  // last character. An empty stamp has whole == 0, so back() is not reached on an empty string.
  if (whole == 0 || at != stamp.size() || stamp.back() == '.')
    refuse(quoted(stamp) + " is not a time in seconds");
  const double seconds = std::strtod(stamp.c_str(), nullptr);
  // A digit run too large for a double comes back from strtod as infinity, which this refuses too.
  if (seconds > kMaxCaptureSeconds)
    refuse(quoted(stamp) + " is more seconds than a capture lasts (at most 1000000000)");
  return seconds;
}

// The header's format number; refuses one this program cannot read, and
// one that is no format number at all (formats count from 1).
void checkHeader(const std::string &line, std::size_t start) {
  if (line.compare(start, sizeof kHeaderStart - 1, kHeaderStart) != 0) return;
  const std::size_t from = start + sizeof kHeaderStart - 1;
  std::size_t end = from;
  while (end < line.size() && isDigit(line[end])) ++end;
  // Kept as text because the digits may overflow a long: the size test below runs before
  // std::stol, and nine digits fit.
  const std::string number = line.substr(from, end - from);
  const bool ended = end == line.size() || line[end] == ',' || isBlank(line[end]);
  if (number.empty() || !ended || number[0] == '0') {
    std::size_t fieldEnd = from;
    while (fieldEnd < line.size() && line[fieldEnd] != ',' && !isBlank(line[fieldEnd])) ++fieldEnd;
    throw CaptureFormatError("the header's format " + quoted(line.substr(from, fieldEnd - from)) +
                             " is not a format number (a whole number from 1, such as " +
                             std::to_string(kCaptureFormat) + ")");
  }
  // More digits than any format will have is newer all the same.
  if (number.size() > 9 || std::stol(number) > kCaptureFormat) {
    const std::string shown =
        number.size() > kExcerpt ? number.substr(0, kExcerpt) + "..." : number;
    throw CaptureFormatError("the capture is in format " + shown + ", newer than this mscmouse " +
                                 kVersion + " reads (up to " + std::to_string(kCaptureFormat) +
                                 "); replay it with a newer mscmouse",
                             false);
  }
}

}  // namespace

std::string captureHeader(const std::string &source) {
  // checkHeader looks for this same kHeaderStart. If the text changed, headers already written
  // would pass as plain comments, their format unchecked.
  return std::string(kHeaderStart) + std::to_string(kCaptureFormat) + ", written by mscmouse " +
         kVersion +
         "\n"
         "# of " +
         terminalSafe(source) +
         "\n"
         "# each line: seconds since the first chunk, then the bytes of one read in hex,\n"
         "# or \"lost\": the device went away there and the bytes pending were dropped\n";
}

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

std::string formatLossLine(double seconds) {
  // With size 0 the null pointer is not read, which leaves the bare stamp: 0.5 gives "0.500000
  // lost".
  return formatCaptureLine(seconds, nullptr, 0) + " " + kLost;
}

std::optional<CaptureChunk> parseCaptureLine(const std::string &line) {
  if (std::memchr(line.data(), '\0', line.size()) != nullptr)
    throw CaptureFormatError("the line holds a NUL byte; is this a binary dump (--raw)?");
  std::size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at == line.size()) return std::nullopt;
  if (line[at] == '#') {
    checkHeader(line, at);
    return std::nullopt;
  }

  // The fields, split at blanks.
  auto nextField = [&]() {
    while (at < line.size() && isBlank(line[at])) ++at;
    // At the end of the line start equals its size, so substr gives an empty string, and that ends
    // the loop below.
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    return line.substr(start, at - start);
  };
  CaptureChunk chunk;
  chunk.seconds = parseSeconds(nextField());
  for (std::string field = nextField(); !field.empty(); field = nextField()) {
    // The mark counts only right after the time. A second one, or one after bytes, falls through
    // and is refused as a field that is not two digits long.
    if (field == kLost && chunk.bytes.empty() && !chunk.deviceLost) {
      chunk.deviceLost = true;
      continue;
    }
    // The size test comes first so that both characters exist: "fd" gives 15 and 13, stored as 15
    // * 16 + 13 = 253.
    const int high = field.size() == 2 ? hexDigit(field[0]) : -1;
    const int low = field.size() == 2 ? hexDigit(field[1]) : -1;
    if (high < 0 || low < 0 || chunk.deviceLost)
      refuse(quoted(field) + " is not a byte as two hex digits");
    chunk.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  if (chunk.bytes.empty() && !chunk.deviceLost) refuse("the line has a time but no bytes");
  return chunk;
}

}  // namespace mscmouse
