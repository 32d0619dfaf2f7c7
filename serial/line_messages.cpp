// SPDX-License-Identifier: MIT
// The sentences about a serial line, worded for the device they name.
#include "line_messages.hpp"

#include <cerrno>
#include <cstring>

#include "access_hint.hpp"
#include "outside_text.hpp"

namespace mscmouse {

std::string openFailureMessage(const std::string &path, int error) {
  const std::string name = terminalSafe(path);
  const std::string reason = std::strerror(error);
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "cannot open " + name + ": " + reason +
             ". Check the device name (ls /dev/ttyS* /dev/ttyUSB*) and that the mouse or "
             "its USB adapter is plugged in.";
    case EACCES:
    case EPERM:
      return "cannot open " + name + ": " + reason + ". " + accessHint(path, "dialout");
    case EIO:
      // What a serial port with no UART behind it answers (/dev/ttyS3 on a
      // machine with two ports), and a USB adapter on its way out.
      return name + " has no working serial port behind it: the kernel answers \"" + reason +
             "\". The machine may not have this port (dmesg | grep tty names those it has) or "
             "the adapter is going away; give the mouse's real port.";
    case EBUSY:
    case EWOULDBLOCK:
      return busyMessage(path);
    default:
      return "cannot open " + name + ": " + reason + ".";
  }
}

std::string busyMessage(const std::string &path) { return busyMessage(path, lineHolders(path)); }

std::string busyMessage(const std::string &path, const std::vector<LineHolder> &holders) {
  const std::string name = terminalSafe(path);
  if (holders.empty()) {
    return name +
           " is busy: another program has it open (gpm, a getty, another "
           "mscmouse?). Stop that program (fuser -v " +
           name + " shows it) and try again.";
  }
  return name + " is busy: " + terminalSafe(describeHoldersAndReaders(holders)) + ". Stop " +
         itOrThem(holders) + " (" + terminalSafe(howToStop(holders)) + ") and try again.";
}

std::string notATerminalMessage(const std::string &path) {
  return terminalSafe(path) +
         " is not a serial device (not a terminal). Give the mouse's serial "
         "port, such as /dev/ttyS0 or /dev/ttyUSB0.";
}

std::string tooManyLinesMessage(const std::string &path, int most) {
  return "cannot open " + terminalSafe(path) + ": this process already has " +
         std::to_string(most) +
         " serial lines open, as many as a stop can put back. Close one first.";
}

std::string notOpenMessage(const std::string &path) {
  return "cannot set up " + terminalSafe(path) + ": it is not open.";
}

std::string unreadableSettingsMessage(const std::string &path, int error) {
  return "cannot read the line settings of " + terminalSafe(path) + ": " + std::strerror(error) +
         ".";
}

std::string badSettingsMessage(const std::string &path, const std::string &text,
                               const std::string &why) {
  return "cannot set up " + terminalSafe(path) + " with \"" + terminalSafe(text) + "\": " + why +
         ".";
}

std::string settingsTooLongMessage(const std::string &path, std::size_t size,
                                   std::size_t capacity) {
  return "cannot set up " + terminalSafe(path) + ": its settings text is " + std::to_string(size) +
         " bytes long and the driver takes at most " + std::to_string(capacity) +
         ", so it would cut it short. Give a shorter one.";
}

std::string refusedSettingsMessage(const std::string &path, const LineSettings &wanted, int error) {
  return "cannot set up " + terminalSafe(path) + " as " + formatLineSettings(wanted) + ": " +
         std::strerror(error) +
         (error == EINVAL ? "; its driver cannot do that rate or framing." : ".");
}

std::string otherSettingsMessage(const std::string &path, const LineSettings &took,
                                 const LineSettings &wanted) {
  return terminalSafe(path) + " took " + formatLineSettings(took) + " when asked for " +
         formatLineSettings(wanted) + "; its driver cannot do that rate or framing.";
}

std::string modemLinesRefusedMessage(const std::string &path, int error) {
  return "cannot raise DTR and RTS on " + terminalSafe(path) + " (" + std::strerror(error) +
         "); a mouse powered from them will stay dark.";
}

std::string floodMessage(const std::string &path, int baud) {
  return terminalSafe(path) + " delivers more than a serial line at " + std::to_string(baud) +
         " baud can carry (" + std::to_string(baud / 11) +
         " bytes a second): that is not a mouse. Its bytes are dropped until it calms down; "
         "check what is behind the device.";
}

std::string hangUpMessage(const std::string &path, const std::string &why) {
  return "lost " + terminalSafe(path) + ": " + why;
}

std::string sharedLineWarning(const std::string &path, const std::vector<LineHolder> &holders,
                              const std::string &reader) {
  if (holders.empty()) return "";
  const bool one = holders.size() == 1;
  std::string readers;
  if (one && holders[0].reads) readers = ", which reads it";
  if (!one) {
    std::vector<LineHolder> some;
    for (const LineHolder &holder : holders)
      if (holder.reads) some.push_back(holder);
    if (!some.empty()) readers = "; " + describeHoldersAndReaders(some);
  }
  return terminalSafe(path) + " is also open in " +
         terminalSafe(describeHolders(holders) + readers) + ": the bytes " +
         (one ? "it reads" : "they read") + " never reach " + reader +
         ", so the mouse may move in jerks or not at all. Stop " + itOrThem(holders) + " (" +
         terminalSafe(howToStop(holders)) + "); reading on meanwhile.";
}

}  // namespace mscmouse
