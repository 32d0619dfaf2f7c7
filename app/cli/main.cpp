// mscmouse: a Mouse Systems serial mouse on Linux, through the mscmouse
// driver. main parses the options, builds the session and runs one of the
// three modes; each mode has one clean-up path for every way out.
#include <sys/stat.h>

#include <exception>
#include <string>

#include "demo.hpp"
#include "device_session.hpp"
#include "diagnose.hpp"
#include "msc_host.h"
#include "options.hpp"
#include "replay.hpp"
#include "run_clock.hpp"
#include "say.hpp"
#include "session.hpp"
#include "udev_view.hpp"

using namespace mscmouse;

namespace {

bool sameFile(const std::string &a, const std::string &b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int run(const RunOptions &options, const RunClock &clock) {
  if (options.mode == Mode::Demo) return runDemo(options, clock);
  if (options.mode == Mode::Diagnose) return runDiagnose(options);
  if (options.mode == Mode::UdevRule) return runUdevRule(options.device);

  if (options.mode == Mode::Replay && !options.record.empty() &&
      sameFile(options.record, options.replay)) {
    say("--record %s is the capture being replayed, and recording would empty it first. Record "
        "to another file.",
        options.record.c_str());
    return 2;
  }
  Session session(options, clock);
  const std::string &source = options.mode == Mode::Replay ? options.replay : options.device;
  session.startRecording(source + " at " + std::to_string(options.baud) + " baud");
  return options.mode == Mode::Replay ? runReplay(session) : runDevice(session);
}

}  // namespace

int main(int argc, char **argv) {
  const RunClock clock;
  RunOptions options;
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
