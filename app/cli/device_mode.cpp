// SPDX-License-Identifier: MIT
// The mode a DEVICE alone chooses: read the mouse on its serial line.
#include "controlling_terminal.hpp"
#include "device_session.hpp"
#include "mode.hpp"
#include "outside_text.hpp"
#include "session_mode.hpp"

namespace mscmouse {
namespace {

void checkDevice(const RunOptions &options) {
  if (isControllingTerminal(options.device)) {
    throw CLI::ValidationError(
        "DEVICE", options.device +
                      " is the terminal mscmouse was started from: its keys would be read "
                      "as mouse bytes and Ctrl-C could not stop it. Give the mouse's serial "
                      "port (e.g. /dev/ttyS0)");
  }
}

// runDevice with the hooks a plain run leaves empty.
int readDevice(Session &session) { return runDevice(session); }

int runDeviceMode(const RunOptions &options, const RunClock &clock) {
  return runSessionMode(options, clock, options.device,
                        "--record " + terminalSafe(options.record) + " is the mouse's device " +
                            terminalSafe(options.device) +
                            " itself. Record to a file, such as --record mouse.cap.",
                        readDevice);
}

}  // namespace

extern const Mode kDeviceMode;
const Mode kDeviceMode = {
    /*usage=*/"mscmouse [OPTIONS] DEVICE",
    /*examples=*/
    {"mscmouse /dev/ttyS0                        print the mouse's events",
     "mscmouse --output json --stats /dev/ttyUSB0", "mscmouse --output x11 --reconnect /dev/ttyS0",
     "mscmouse --record mouse.cap /dev/ttyS0     then: mscmouse --replay mouse.cap"},
    /*addOptions=*/[](CLI::App &, RunOptions &) -> CLI::Option * { return nullptr; },
    /*ownOptions=*/{},
    /*device=*/DeviceUse::Required,
    /*missingDevice=*/
    "give the mouse's serial device (e.g. mscmouse /dev/ttyS0), --replay FILE or --demo",
    /*refuses=*/{},
    /*outputs=*/{},
    /*check=*/checkDevice,
    /*run=*/runDeviceMode,
};

}  // namespace mscmouse
