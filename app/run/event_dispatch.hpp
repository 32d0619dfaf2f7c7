// SPDX-License-Identifier: MIT
// Turns the driver's pointer events into MouseEvents for the output, counts
// them, stops at --count, and with --reconnect remakes an output that went
// away while the mouse goes on being read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "backoff.hpp"
#include "msc_pointer_event.h"
#include "output.hpp"
#include "run_clock.hpp"
#include "scroll_emulation.hpp"
#include "stats.hpp"

namespace mscmouse {

class EventDispatcher {
 public:
  EventDispatcher(const OutputSettings &settings, bool reconnect, const RunClock &clock,
                  Stats &stats);

  // Makes the output, once the source of events is set up. Throws
  // OutputError when it cannot be made; with --reconnect says once what it
  // waits for and tries again later.
  void start();

  // Stop after this many events delivered to the output (none: run on).
  void setLimit(std::optional<std::uint64_t> limit) { limit_ = limit; }
  bool limitReached() const { return limit_ && delivered_ >= *limit_; }

  // The time stamp for the events of the chunk about to be decoded.
  void setChunkTime(double seconds) { chunkTime_ = seconds; }
  // The driver's sink. Throws OutputLost without --reconnect, OutputError.
  // A stop that comes while an event is delivered is kept for stopped():
  // the rest of the chunk is still decoded and counted, not delivered.
  void onPacket(const PointerEvent &event);
  bool stopped() const { return stopped_; }

  // The output's descriptor to watch, or -1.
  int watchFd() const { return output_ ? output_->watchFd() : -1; }
  void onWatchReady();
  // When the next attempt to remake the output is due (seconds on the run
  // clock), if one is.
  std::optional<double> retryTime() const { return output_ ? std::nullopt : retryAt_; }
  void retryIfDue();

  void releaseAll() noexcept;

  // While false, packets are decoded and counted but not delivered: the
  // line's bytes are not a Mouse Systems mouse at this rate. What the output
  // holds is released as it turns false.
  void setSound(bool sound);

 private:
  void deliver(const PointerStep &step);
  void lost(const OutputLost &error);

  OutputSettings settings_;
  bool reconnect_;
  const RunClock &clock_;
  Stats &stats_;
  std::unique_ptr<Output> output_;
  std::optional<std::uint64_t> limit_;
  std::uint64_t delivered_ = 0;  // events the output took
  double chunkTime_ = 0;
  Backoff backoff_;
  std::optional<double> retryAt_;
  bool everMade_ = false;
  bool stopped_ = false;
  bool sound_ = true;
  ScrollEmulation scroll_;
};

}  // namespace mscmouse
