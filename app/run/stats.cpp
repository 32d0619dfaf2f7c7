// SPDX-License-Identifier: MIT
// --stats: counts what came in and words the summary printed at exit.
#include "stats.hpp"

#include "mscdriver.h"

namespace mscmouse {
namespace {

// Below this, a few stray bytes at power-on would trigger the hint.
constexpr std::uint64_t kHintMinimumBytes = 20;

}  // namespace

std::uint64_t Stats::skippedBytes() const {
  const std::uint64_t used = packets * MSC_PACKET_SIZE + pendingBytes;
  return bytesRead > used ? bytesRead - used : 0;
}

std::string formatStats(const Stats &stats, const std::string &source) {
  std::string text = "mscmouse: stats for " + source + ": " + std::to_string(stats.bytesRead) +
                     " bytes read, " + std::to_string(stats.packets) + " packets, " +
                     std::to_string(stats.skippedBytes()) +
                     " bytes skipped while resynchronising\n";
  if (stats.eventsDropped > 0)
    text += "mscmouse: " + std::to_string(stats.eventsDropped) +
            " events were dropped while the output was away\n";
  if (stats.eventsHeldBack > 0)
    text += "mscmouse: " + std::to_string(stats.eventsHeldBack) +
            " events were held back while the bytes did not frame as a Mouse Systems mouse's\n";
  if (stats.eventsAfterLimit > 0)
    text += "mscmouse: " + std::to_string(stats.eventsAfterLimit) +
            " events came after the --count limit and were not delivered\n";
  if (stats.eventsAfterStop > 0)
    text += "mscmouse: " + std::to_string(stats.eventsAfterStop) +
            " events of the last read came after the stop and were not delivered\n";
  if (stats.bytesRead >= kHintMinimumBytes && stats.skippedBytes() * 2 > stats.bytesRead) {
    text +=
        "mscmouse: hint: most bytes formed no Mouse Systems packet. Check --baud (these mice "
        "usually send at 1200) and that the mouse is in Mouse Systems mode (on a mouse with a "
        "mode switch: MSC or PC, not MS); a Microsoft-mode mouse sends three-byte packets.\n";
  }
  return text;
}

}  // namespace mscmouse
