// SPDX-License-Identifier: MIT
// --stats: what came in and what the driver made of it.
#pragma once

#include <cstdint>
#include <string>

namespace mscmouse {

struct Stats {
  std::uint64_t bytesRead = 0;
  std::uint64_t packets = 0;           // events the driver decoded
  std::uint64_t eventsDropped = 0;     // decoded while the output was away
  std::uint64_t eventsHeldBack = 0;    // decoded while the bytes were no Mouse Systems mouse's
  std::uint64_t eventsAfterLimit = 0;  // decoded once --count was reached
  std::uint64_t eventsAfterStop = 0;   // decoded from the read a stop cut short
  std::uint64_t pendingBytes = 0;      // held by the driver at the end

  // Bytes in no packet: skipped while resynchronising, or pending when the
  // device was configured again after being lost.
  std::uint64_t skippedBytes() const;
};

// The report for source, one or more lines each ending in a newline; with a
// hint when most bytes formed no packet.
std::string formatStats(const Stats &stats, const std::string &source);

}  // namespace mscmouse
