// SPDX-License-Identifier: MIT
// One run's session: each chunk recorded, counted and fed, and the end with --stats.
#include "session.hpp"

#include <cstdio>

#include "failure.hpp"
#include "stop_request.hpp"

namespace mscmouse {

Session::Session(const RunOptions &options, const RunClock &clock)
    : options_(options),
      clock_(clock),
      dispatch_(options.output, options.reconnect, clock, stats_) {
  dispatch_.setLimit(options.count);
}

void Session::startRecording(const std::string &source) {
  if (!options_.record.empty())
    recorder_ = std::make_unique<CaptureWriter>(options_.record, source, stopView());
}

void Session::deviceLost(DriverBinding &device, double seconds) {
  dispatch_.releaseAll();
  if (recorder_) recorder_->writeLoss(seconds);
  device.disable();
}

void Session::feed(DriverBinding &device, double seconds, const std::uint8_t *bytes,
                   std::size_t size) {
  if (recorder_) recorder_->write(seconds, bytes, size);
  stats_.bytesRead += size;
  dispatch_.setChunkTime(seconds);
  device.feed(bytes, size);
  if (dispatch_.stopped()) throw RunStopped();
}

void Session::end(DriverBinding &device, const std::string &source) {
  dispatch_.releaseAll();
  device.disable();
  stats_.pendingBytes = static_cast<std::uint64_t>(device.pendingBytes());
  if (options_.stats) std::fputs(formatStats(stats_, source).c_str(), stderr);
}

}  // namespace mscmouse
