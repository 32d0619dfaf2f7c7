// SPDX-License-Identifier: MIT
// One run's session: each chunk recorded, counted and fed, and the end with --stats.
#include "session.hpp"

#include <cstdio>

#include "failure.hpp"
#include "say.hpp"
#include "stop_request.hpp"

namespace mscmouse {

Session::Session(const RunOptions &options, const RunClock &clock)
    : options_(options),
      clock_(clock),
      dispatch_(options.output, options.reconnect, clock, stats_),
      watching_(!options.device.empty()) {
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
  // The line that comes back is heard afresh.
  watch_.reset();
  dispatch_.setSound(true);
}

void Session::feed(DriverBinding &device, double seconds, const std::uint8_t *bytes,
                   std::size_t size) {
  if (recorder_) recorder_->write(seconds, bytes, size);
  stats_.bytesRead += size;
  dispatch_.setChunkTime(seconds);
  if (!watching_) {
    device.feed(bytes, size);
  } else {
    watchChunk(
        watch_, bytes, size,
        [this, &device](const std::uint8_t *piece, std::size_t pieceSize, bool sound) {
          dispatch_.setSound(sound);
          device.feed(piece, pieceSize);
        },
        [this](StreamWatch::Change change) {
          dispatch_.setSound(watch_.sound());
          say("%s",
              watchMessage(change, watch_.cause(), options_.device, options_.baud, "stop mscmouse")
                  .c_str());
        });
  }
  if (dispatch_.stopped()) throw RunStopped();
}

void Session::end(DriverBinding &device, const std::string &source) {
  dispatch_.releaseAll();
  device.disable();
  stats_.pendingBytes = static_cast<std::uint64_t>(device.pendingBytes());
  if (options_.stats) std::fputs(formatStats(stats_, source).c_str(), stderr);
}

}  // namespace mscmouse
