// SPDX-License-Identifier: MIT
// What one run holds from start to end, whichever its mode: the options,
// the stop signals, the output behind the dispatcher, the stats and the
// capture being written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "capture_writer.hpp"
#include "driver_binding.hpp"
#include "event_dispatch.hpp"
#include "run_clock.hpp"
#include "run_options.hpp"
#include "stats.hpp"
#include "stop_request.hpp"
#include "stream_watch.hpp"

namespace mscmouse {

class Session {
 public:
  // The output is made by the run mode, once its source is set up.
  Session(const RunOptions &options, const RunClock &clock);
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  const RunOptions &options() const { return options_; }
  const RunClock &clock() const { return clock_; }
  EventDispatcher &dispatch() { return dispatch_; }
  Stats &stats() { return stats_; }

  // With --record, creates the capture file, once the run can start: a
  // failed start must not empty a capture kept from before. source is what
  // it captures, for its header. Throws Failure when it cannot be written.
  void startRecording(const std::string &source);

  // The device went away at seconds: the output lets go of its buttons and
  // the capture marks it, so that a replay drops the pending bytes as the
  // live run does; then the device is disabled.
  void deviceLost(DriverBinding &device, double seconds);

  // Records, counts and decodes one chunk, its events stamped with seconds.
  void feed(DriverBinding &device, double seconds, const std::uint8_t *bytes, std::size_t size);

  // The clean-up on every way out: release the output's buttons, disable
  // the device, then print the stats of source if asked.
  void end(DriverBinding &device, const std::string &source);

 private:
  RunOptions options_;
  const RunClock &clock_;
  StopSignals stopSignals_;
  Stats stats_;
  EventDispatcher dispatch_;
  std::unique_ptr<CaptureWriter> recorder_;
  // Over a device's line only: a capture is replayed as it was recorded.
  bool watching_;
  StreamWatch watch_;
};

}  // namespace mscmouse
