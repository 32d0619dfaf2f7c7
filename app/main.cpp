// mscmouse: a Mouse Systems serial mouse on Linux, through the mscmouse
// driver. main parses the options, builds the pieces and runs one of the
// three modes; each mode has one clean-up path for every way out.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "demo.hpp"
#include "device_session.hpp"
#include "diagnostics.hpp"
#include "event_dispatch.hpp"
#include "msc_host.h"
#include "options.hpp"
#include "replay.hpp"
#include "run_clock.hpp"
#include "signal_pipe.hpp"
#include "stats.hpp"

using namespace mscmouse;

namespace {

bool sameFile(const std::string &a, const std::string &b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int run(const Options &options, const RunClock &clock) {
  SignalPipe signals;
  Stats stats;
  EventDispatcher dispatch(options.output, options.reconnect, clock, stats);
  dispatch.setLimit(options.count);

  if (options.mode == Mode::Demo)
    return runDemo({options.baud, options.count, options.record}, dispatch, stats, signals, clock);

  if (options.mode == Mode::Replay && !options.record.empty() &&
      sameFile(options.record, options.replay)) {
    say("--record %s is the capture being replayed, and recording would empty it first. Record "
        "to another file.",
        options.record.c_str());
    return 2;
  }
  std::unique_ptr<CaptureWriter> recorder;
  const std::string &source = options.mode == Mode::Replay ? options.replay : options.device;
  if (!options.record.empty())
    recorder = std::make_unique<CaptureWriter>(
        options.record, source + " at " + std::to_string(options.baud) + " baud");

  if (options.mode == Mode::Replay) {
    ReplayRun replay{options.replay, options.raw, options.realtime, options.baud, options.stats};
    return runReplay(replay, dispatch, stats, signals, clock, recorder.get());
  }
  DeviceRun device;
  device.path = options.device;
  device.baud = options.baud;
  device.reconnect = options.reconnect;
  device.printStats = options.stats;
  return runDevice(device, dispatch, stats, signals, clock, recorder.get());
}

}  // namespace

int main(int argc, char **argv) {
  const RunClock clock;
  Options options;
  if (const auto exitCode = parseOptions(argc, argv, options)) return *exitCode;
  ddxDebug = options.debug ? 1 : 0;
  try {
    return run(options, clock);
  } catch (const std::exception &e) {
    // Outputs that cannot be made, a capture file that cannot be written.
    say("%s", e.what());
    return 1;
  }
}
