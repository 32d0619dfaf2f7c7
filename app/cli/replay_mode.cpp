// SPDX-License-Identifier: MIT
// --replay FILE: feed a capture, or with --raw a byte dump, through the
// driver instead of a device.
#include "command_line_checks.hpp"
#include "mode.hpp"
#include "outside_text.hpp"
#include "replay.hpp"
#include "session_mode.hpp"

namespace mscmouse {
namespace {

CLI::Option *addReplayOptions(CLI::App &app, RunOptions &options) {
  auto *replay =
      app.add_option(
             "--replay", options.replay,
             "Feed a capture FILE through the driver instead of a device (e.g. --replay mouse.cap)")
          ->check(nonEmptyPath())
          ->type_name("FILE");
  app.add_flag("--raw", options.raw,
               "With --replay: the FILE is a binary dump, as cat /dev/ttyS0 > dump makes, "
               "timed by --baud (e.g. --replay dump --raw)");
  app.add_flag("--realtime", options.realtime,
               "With --replay: keep the capture's pace instead of going as fast as possible "
               "(e.g. --replay mouse.cap --realtime)");
  return replay;
}

int replayCapture(const RunOptions &options, const RunClock &clock) {
  return runSessionMode(options, clock, options.replay,
                        "--record " + terminalSafe(options.record) +
                            " is the capture being replayed, and recording would empty it "
                            "first. Record to another file.",
                        runReplay);
}

}  // namespace

extern const Mode kReplayMode;
const Mode kReplayMode = {
    /*usage=*/"mscmouse [OPTIONS] --replay FILE",
    /*examples=*/{},
    /*addOptions=*/addReplayOptions,
    /*ownOptions=*/{"--raw", "--realtime"},
    /*device=*/DeviceUse::Refused,
    /*missingDevice=*/"",
    /*refuses=*/{"--reconnect"},
    /*outputs=*/{},
    /*check=*/nullptr,
    /*run=*/replayCapture,
};

}  // namespace mscmouse
