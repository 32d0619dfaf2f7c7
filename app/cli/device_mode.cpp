// SPDX-License-Identifier: MIT
// The mode a DEVICE alone chooses: read the mouse on its serial line.
#include "controlling_terminal.hpp"
#include "device_session.hpp"
#include "mode.hpp"
#include "outside_text.hpp"
#include "record_check.hpp"

namespace mscmouse {
namespace {

// Enters the mode that a DEVICE with no mode option chooses, as a table row holding pointers to a
// usage check and a run function. The check refuses the controlling terminal as DEVICE, and then a
// recording onto the device itself. The run builds a session from the options and the clock and
// hands it to runDevice.
void checkDevice(const RunOptions &options) {
  if (isControllingTerminal(options.device)) {
    throw CLI::ValidationError(
        "DEVICE", options.device +
                      " is the terminal mscmouse was started from: its keys would be read "
                      "as mouse bytes and Ctrl-C could not stop it. Give the mouse's serial "
                      "port (e.g. /dev/ttyS0)");
  }
  refuseRecordingOnto(options, options.device,
                      "--record " + terminalSafe(options.record) + " is the mouse's device " +
                          terminalSafe(options.device) +
                          " itself. Record to a file, such as --record mouse.cap.");
}

// The session lives in this frame, so it is destroyed on a return and on a caught exception alike.
int readDevice(const RunOptions &options, const RunClock &clock) {
  Session session(options, clock);
  return runDevice(session);
}

// The lambda runs at once to fill the row. Its option stays null, which marks the mode of a DEVICE
// alone.
const ModeEntry kEntry([] {
  Mode mode;
  mode.usage = "mscmouse [OPTIONS] DEVICE";
  mode.examples = {"mscmouse /dev/ttyS0                        print the mouse's events",
                   "mscmouse --output json --stats /dev/ttyUSB0",
                   "mscmouse --output x11 --reconnect /dev/ttyS0",
                   "mscmouse --record mouse.cap /dev/ttyS0     then: mscmouse --replay mouse.cap"};
  mode.device = DeviceUse::Required;
  mode.missingDevice =
      "give the mouse's serial device (e.g. mscmouse /dev/ttyS0), --replay FILE or --demo";
  // Lists every SharedOption; one added to the enum is refused in this mode until it is named
  // here.
  mode.takes = {SharedOption::Baud,    SharedOption::Output,    SharedOption::ScrollButton,
                SharedOption::Display, SharedOption::Debug,     SharedOption::Count,
                SharedOption::Stats,   SharedOption::Reconnect, SharedOption::Record};
  mode.check = checkDevice;
  mode.run = readDevice;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
