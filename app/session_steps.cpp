/*
 * Gives a session its feeding, clean-up and error-to-exit-code steps. One Stats runs through them:
 * feedChunk adds to its byte count, and endSession fills in the bytes left undecoded before it is
 * printed.
 */
#include "session_steps.hpp"

#include <cstdio>

#include "diagnostics.hpp"

namespace mscmouse {

void feedChunk(double seconds, const std::uint8_t *bytes, std::size_t size, MouseDevice &device,
               EventDispatcher &dispatch, Stats &stats, CaptureWriter *recorder) {
  if (recorder) recorder->write(seconds, bytes, size);
  stats.bytesRead += size;
  // Set before feed, so that the events decoded from this chunk carry its time.
  dispatch.setChunkTime(seconds);
  device.feed(bytes, size);
}

int exitCodeOf(const std::function<int()> &body) {
  try {
    return body();
  } catch (const Failure &e) {
    say("%s", e.what());
  } catch (const OutputError &e) {
    say("%s", e.what());
  }
  return 1;
}

void endSession(EventDispatcher &dispatch, MouseDevice &device, Stats &stats, bool printStats,
                const std::string &source) {
  // The buttons go up while the dispatcher can still send events, before the device is disabled.
  dispatch.releaseAll();
  device.disable();
  stats.pendingBytes = static_cast<std::uint64_t>(device.pendingBytes());
  if (printStats) std::fputs(formatStats(stats, source).c_str(), stderr);
}

}  // namespace mscmouse
