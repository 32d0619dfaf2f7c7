// SPDX-License-Identifier: MIT
// Reads any input as a capture file, as --replay does, handed out in pieces
// of a size the first byte chooses. Each input either gives chunks that
// hold what the format promises (times plain, non-decreasing and bounded,
// each chunk reads back the same once formatted), or is refused with the line
// number, inside the input, and a short message. Memory stays bounded
// however long a line is: the run's RSS limit holds that.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture_format.hpp"
#include "capture_reader.hpp"
#include "fuzz_check.hpp"

namespace {

constexpr std::size_t kLongestMessage = 400;

// The line number in "fuzz.cap line N: ...", or 0 when there is none.
long long lineNumberOf(const std::string &message) {
  const std::string prefix = "fuzz.cap line ";
  if (message.rfind(prefix, 0) != 0) return 0;
  return std::strtoll(message.c_str() + prefix.size(), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64 * 97;
  const std::uint8_t *text = data + 1;
  const std::size_t length = size - 1;
  const long long lines =
      1 + static_cast<long long>(std::count(text, text + length, static_cast<std::uint8_t>('\n')));

  std::size_t at = 0;
  mscmouse::CaptureReader reader("fuzz.cap", [&](std::uint8_t *buffer, std::size_t room) {
    const std::size_t n = std::min({room, step, length - at});
    std::memcpy(buffer, text + at, n);
    at += n;
    return n;
  });
  double last = 0;
  try {
    while (const auto chunk = reader.next()) {
      MSC_FUZZ_CHECK(std::isfinite(chunk->seconds) && chunk->seconds >= last &&
                         chunk->seconds <= mscmouse::kMaxCaptureSeconds,
                     "time %f after %f", chunk->seconds, last);
      MSC_FUZZ_CHECK(chunk->deviceLost == chunk->bytes.empty(), "a chunk with %zu bytes, lost %d",
                     chunk->bytes.size(), chunk->deviceLost);
      last = chunk->seconds;
      const std::string again = chunk->deviceLost
                                    ? mscmouse::formatLossLine(chunk->seconds)
                                    : mscmouse::formatCaptureLine(
                                          chunk->seconds, chunk->bytes.data(), chunk->bytes.size());
      const auto reparsed = mscmouse::parseCaptureLine(again);
      MSC_FUZZ_CHECK(reparsed && reparsed->bytes == chunk->bytes &&
                         reparsed->deviceLost == chunk->deviceLost &&
                         std::fabs(reparsed->seconds - chunk->seconds) <= 1e-6,
                     "\"%s\" does not read back as the chunk it was made from", again.c_str());
    }
  } catch (const mscmouse::CaptureFormatError &e) {
    const std::string message = e.what();
    const long long number = lineNumberOf(message);
    MSC_FUZZ_CHECK(number >= 1 && number <= lines, "refused without a line number in 1..%lld: %s",
                   lines, message.c_str());
    MSC_FUZZ_CHECK(message.size() <= kLongestMessage, "a message of %zu bytes", message.size());
    MSC_FUZZ_CHECK(message.find('\0') == std::string::npos, "a NUL in the message");
  }
  return 0;
}
