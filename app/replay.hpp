// --replay: feeds a capture (or with --raw a plain byte dump) through the
// driver chunk by chunk, as fast as possible or with --realtime at its pace.
#pragma once

#include <string>

#include "capture_writer.hpp"
#include "event_dispatch.hpp"
#include "run_clock.hpp"
#include "signal_pipe.hpp"
#include "stats.hpp"

namespace mscmouse {

struct ReplayRun {
  std::string path;
  bool raw = false;
  bool realtime = false;
  int baud = 1200;  // paces and time-stamps a raw dump
  bool printStats = false;
};

// The exit code: 0 at the end of the capture, on a signal or at --count; 1
// when the file cannot be read. Events carry the capture's own times.
int runReplay(const ReplayRun &run, EventDispatcher &dispatch, Stats &stats, SignalPipe &signals,
              const RunClock &clock, CaptureWriter *recorder);

}  // namespace mscmouse
