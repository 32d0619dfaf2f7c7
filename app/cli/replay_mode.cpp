// SPDX-License-Identifier: MIT
// --replay FILE: feed a capture, or with --raw a byte dump, through the
// driver instead of a device.
#include "command_line_checks.hpp"
#include "mode.hpp"
#include "outside_text.hpp"
#include "record_check.hpp"
#include "replay.hpp"

namespace mscmouse {
namespace {

// Filled by the command line, read by the run.
ReplaySettings replay;

// addModeOptions makes the options added here besides --replay need it, so --raw or --realtime
// alone is a usage error.
void addReplayOptions(CLI::App &app) {
  app.add_option(
         "--replay", replay.path,
         "Feed a capture FILE through the driver instead of a device (e.g. --replay mouse.cap)")
      ->check(nonEmptyPath())
      ->type_name("FILE");
  app.add_flag("--raw", replay.raw,
               "With --replay: the FILE is a binary dump, as cat /dev/ttyS0 > dump makes, "
               "timed by --baud (e.g. --replay dump --raw)");
  app.add_flag("--realtime", replay.realtime,
               "With --replay: keep the capture's pace instead of going as fast as possible "
               "(e.g. --replay mouse.cap --realtime)");
}

// Called by checkForMode once parsing is done, so replay.path is final and replayCapture has not
// yet built its Session. What is thrown leaves through parseOptions as a usage error; without
// --record nothing is compared.
void checkReplay(const RunOptions &options) {
  refuseRecordingOnto(options, replay.path,
                      "--record " + terminalSafe(options.record) +
                          " is the capture being replayed, and recording would empty it "
                          "first. Record to another file.");
}

int replayCapture(const RunOptions &options, const RunClock &clock) {
  Session session(options, clock);
  return runReplay(session, replay);
}

// The lambda runs during static initialisation and ModeEntry's constructor puts the row in the
// table, where the option parser finds the mode without naming it.
const ModeEntry kEntry([] {
  Mode mode;
  mode.option = "--replay";
  mode.usage = "mscmouse [OPTIONS] --replay FILE";
  mode.exitStatus = "0 also at the end of the replayed file";
  // --reconnect is the one shared option left out, so giving it with --replay ends in "--replay
  // does not take --reconnect; leave it out".
  mode.takes = {SharedOption::Baud,    SharedOption::Output, SharedOption::ScrollButton,
                SharedOption::Display, SharedOption::Debug,  SharedOption::Count,
                SharedOption::Stats,   SharedOption::Record};
  mode.addOptions = addReplayOptions;
  mode.check = checkReplay;
  mode.run = replayCapture;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
