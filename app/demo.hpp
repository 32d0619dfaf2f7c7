// --demo: a simulated mouse on a new pseudo-terminal, read through the real
// serial path (port, termios, poll, driver) at its other end.
#pragma once

#include <cstdint>
#include <optional>

#include "capture_writer.hpp"
#include "event_dispatch.hpp"
#include "run_clock.hpp"
#include "signal_pipe.hpp"
#include "stats.hpp"

namespace mscmouse {

struct DemoRun {
  int baud = 1200;
  std::optional<std::uint64_t> limit;  // --count, if smaller than the script
  std::string recordPath;              // --record
};

// Ends by itself once every packet of the script has come out, with the
// stats. The exit code as for a device.
int runDemo(const DemoRun &run, EventDispatcher &dispatch, Stats &stats, SignalPipe &signals,
            const RunClock &clock);

}  // namespace mscmouse
