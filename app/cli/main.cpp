// SPDX-License-Identifier: MIT
// mscmouse: a Mouse Systems serial mouse on Linux, through the mscmouse
// driver. main parses the options, builds the session and runs one of the
// modes; each mode has one clean-up path for every way out.
#include <sys/stat.h>

#include <exception>
#include <string>

#include "demo.hpp"
#include "device_session.hpp"
#include "diagnose.hpp"
#include "msc_host.h"
#include "options.hpp"
#include "outside_text.hpp"
#include "replay.hpp"
#include "run_clock.hpp"
#include "say.hpp"
#include "session.hpp"
#include "standard_fds.hpp"
#include "udev_view.hpp"

using namespace mscmouse;

namespace {

// Names do not tell: a link, a hard link, another node of the same device.
bool sameFile(const std::string &a, const std::string &b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
  const bool devices = (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) ||
                       (S_ISBLK(first.st_mode) && S_ISBLK(second.st_mode));
  return devices && first.st_rdev == second.st_rdev;
}

int run(const RunOptions &options, const RunClock &clock) {
  if (options.mode == Mode::Demo) return runDemo(options, clock);
  if (options.mode == Mode::Diagnose) return runDiagnose(options);
  if (options.mode == Mode::UdevRule) return runUdevRule(options.device);

  const bool replay = options.mode == Mode::Replay;
  const std::string &source = replay ? options.replay : options.device;
  if (!options.record.empty() && sameFile(options.record, source)) {
    if (replay)
      say("--record %s is the capture being replayed, and recording would empty it first. "
          "Record to another file.",
          terminalSafe(options.record).c_str());
    else
      say("--record %s is the mouse's device %s itself. Record to a file, such as --record "
          "mouse.cap.",
          terminalSafe(options.record).c_str(), terminalSafe(options.device).c_str());
    return 2;
  }
  Session session(options, clock);
  return replay ? runReplay(session) : runDevice(session);
}

}  // namespace

int main(int argc, char **argv) {
  // Before anything opens a descriptor: the signal pipe must not become
  // standard error.
  openNullOnClosedStandardFds();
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
