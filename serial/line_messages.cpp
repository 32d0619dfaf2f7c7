// SPDX-License-Identifier: MIT
// The sentences about a serial line, worded for the device they name and
// for whoever reads them.
#include "line_messages.hpp"

#include <cerrno>
#include <cstring>

#include "access_hint.hpp"
#include "outside_text.hpp"
#include "x_server_holder.hpp"

namespace mscmouse {
namespace {

// Builds the user's messages about a serial line from a path, an errno value, line settings or a
// list of holders, with Audience choosing between wordings. openFailureMessage sorts errors into
// advice on the name, on access or on a busy line. For a busy line, busyMessage joins
// describeHoldersFor, which tells who has it, to howToFree, which tells how to get it back;
// sharedLineWarning ends with the same howToFree advice for a line that is read all the same. Both
// treat X servers apart from other holders, since a server gives up one input device and is not
// stopped. No state is kept between calls, but several functions look up holders or the process's
// own unit anew.
bool isXServer(const LineHolder &holder) { return holderKind(holder) == HolderKind::XServer; }

// Calling this once with true and once with false splits the list in two without losing a holder,
// each part in the original order.
std::vector<LineHolder> only(const std::vector<LineHolder> &holders, bool xServers) {
  std::vector<LineHolder> some;
  for (const LineHolder &holder : holders)
    if (isXServer(holder) == xServers) some.push_back(holder);
  return some;
}

// Each piece from outside is escaped where it is put in: prose with
// terminalSafe, a command's words with shellWord (which a second escape
// would change), so no message is escaped again as a whole.
std::string quoted(const std::string &name) { return "\"" + terminalSafe(name) + "\""; }

// "the X server 812 (Xorg) reads it as its input device "Mouse"".
std::string describeServer(const LineHolder &server, const XServerHolder &found) {
  const std::string who = "the X server " + describeHolders({server});
  // An empty identifier means the section is not known, so the sentence claims only that the line
  // is open.
  if (found.identifier.empty()) return who + " has it open for one of its input devices";
  return who + " reads it as its input device " + quoted(found.identifier);
}

// Freeing one input device leaves the session as it is; the module puts
// the line back, and xinput enable takes it again.
std::string xinputAdvice(const XServerHolder &found) {
  const std::string disable = xinputDisableCommand(found);
  // Swaps the subcommand and keeps what follows it. In "xinput disable Mouse" the search from 7,
  // just past "xinput ", finds the space at 14, which leaves " Mouse". The command must begin with
  // "xinput " and a one-word subcommand; with no space from 7 on, substr would throw.
  const std::string enable = "xinput enable" + disable.substr(disable.find(' ', 7));
  const std::string text = "free it without ending the session (" + disable;
  // Without an identifier the reader must first look it up, so that is explained in place of the
  // enable command.
  if (found.identifier.empty()) return text + ", where " + whereToFindIdentifier(found) + ")";
  return text + "; " + enable + " gives it back)";
}

// Expects at least one holder and no X server: howToFree checks the first and filters out the
// second. One cat with pid 99 gives "stop it (kill 99)".
std::string stopOthers(const std::vector<LineHolder> &others) {
  return "stop " + std::string(itOrThem(others)) + " (" + howToStop(others) + ")";
}

std::string capitalised(std::string text) {
  // Only ASCII a to z change, where the capital lies 32 lower; a capital, a digit or a UTF-8 byte
  // at the start stays as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::string deviceNameAdvice(Audience audience) {
  return audience == Audience::XModule
             ? "Check the section's Device option (ls /dev/ttyS* /dev/ttyUSB* names the lines) "
               "and that the mouse or its USB adapter is plugged in."
             : "Check the device name (ls /dev/ttyS* /dev/ttyUSB*) and that the mouse or "
               "its USB adapter is plugged in.";
}

// Program leaves the switch by break and shares the final return; "dialout" is the group that
// accessHint puts in its example udev rule.
std::string accessAdvice(const std::string &path, Audience audience) {
  switch (audience) {
    case Audience::XModule:
      return xServerAccessHint(path);
    case Audience::Service:
      return serviceAccessHint(path, unitOf("/proc/self"));
    case Audience::Program:
      break;
  }
  return accessHint(path, "dialout");
}

}  // namespace

// Starts in lower case and has no full stop, because busyMessage sets it in the middle of a
// sentence and howToFree among other clauses. found may be null or lack an identifier; the section
// is then named by its Device path.
std::string keepOnePath(const std::string &path, const std::string &unit,
                        const XServerHolder *found) {
  const std::string section = found != nullptr && !found->identifier.empty()
                                  ? "the InputDevice section " + quoted(found->identifier)
                                  : "the InputDevice section whose Device is " + terminalSafe(path);
  return "two paths are set up for this one mouse, the X server's mscmouse module and this "
         "service, and only one can read it. Keep one: for the X module, sudo systemctl "
         "disable --now " +
         shellWord(unit.empty() ? "mscmouse@.service" : unit) +
         " and put the module's rule in place of the one that starts it (mscmouse --udev-rule "
         "--for x11-module " +
         shellWord(path) + "); for the service, remove " + section +
         " from the X server's configuration and restart the X server";
}

std::string openFailureMessage(const std::string &path, int error, Audience audience) {
  const std::string name = terminalSafe(path);
  // Copied into a string at once, since strerror's buffer may be overwritten by a later call, and
  // the advice below makes many.
  const std::string reason = std::strerror(error);
  switch (error) {
    // These three mean that no device answers to the name, so the advice is about the name and the
    // plug, not about rights.
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "cannot open " + name + ": " + reason + ". " + deviceNameAdvice(audience);
    case EACCES:
    case EPERM:
      return "cannot open " + name + ": " + reason + ". " + accessAdvice(path, audience);
    case EIO:
      // What a serial port with no UART behind it answers (/dev/ttyS3 on a
      // machine with two ports), and a USB adapter on its way out.
      return name + " has no working serial port behind it: the kernel answers \"" + reason +
             "\". The machine may not have this port (dmesg | grep tty names those it has) or "
             "the adapter is going away; " +
             (audience == Audience::XModule ? "set Device to the mouse's real port."
                                            : "give the mouse's real port.");
    // Both labels can stand in one switch because Linux gives them different values. EWOULDBLOCK
    // is also what a non-blocking flock returns when another holds the lock.
    case EBUSY:
    case EWOULDBLOCK:
      return busyMessage(path, audience);
    default:
      return "cannot open " + name + ": " + reason + ".";
  }
}

// Looks the holders up at the time of the call, not of the failed open: one that has let go since
// is not named, and the list can be empty.
std::string busyMessage(const std::string &path, Audience audience) {
  // In the server, another X server is named only by its descriptors: its
  // log lines about a path make it no holder of this server's line.
  return busyMessage(path, audience == Audience::XModule ? lineHolders(path) : visibleHolders(path),
                     audience);
}

std::string busyMessage(const std::string &path, const std::vector<LineHolder> &holders,
                        Audience audience) {
  const std::string name = terminalSafe(path);
  // With cat as pid 99 reading /dev/ttyS0, a Program gets "/dev/ttyS0 is busy: 99 (cat) reads it.
  // Stop it (kill 99) and try again."
  if (!holders.empty())
    // The module tries again by itself, and says so.
    return name + " is busy: " + describeHoldersFor(path, holders) + ". " +
           capitalised(howToFree(path, holders, audience)) +
           (audience == Audience::XModule ? "." : " and try again.");
  // An empty list does not mean a free line: another user's descriptors cannot be read without
  // root. So the text from here on names likely holders and a command that shows the real one.
  switch (audience) {
    case Audience::XModule:
      // This server's own descriptors are no other holder: the line is
      // another of its sections', which the module names where it knows it.
      if (heldByThisProcess(path)) return heldBySectionMessage(path, "");
      return name + " is busy: another program or another X server has it open (fuser -v " +
             shellWord(path) + " as root shows it). Stop it, and this server takes the line.";
    // No server was found here, only supposed, hence the null argument: the section is described
    // by its Device path.
    case Audience::Service:
      // The unit hides other processes from the service.
      return name +
             " is busy, and the service cannot see who has it open. If the X server reads "
             "it with the mscmouse module, " +
             keepOnePath(path, unitOf("/proc/self"), nullptr) +
             ". Otherwise stop what has it (sudo fuser -v " + shellWord(path) + " shows it).";
    case Audience::Program:
      break;
  }
  return name +
         " is busy: another program has it open (gpm, a getty, another mscmouse, the X server?). "
         "Stop that program (fuser -v " +
         shellWord(path) +
         " shows it; for the X server, xinput disable with its section's name) and try "
         "again.";
}

std::string heldBySectionMessage(const std::string &path, const std::string &holder) {
  // busyMessage knows only that this process has the line and passes "", which gives the unnamed
  // wording.
  const std::string section =
      holder.empty() ? "another InputDevice section" : "the InputDevice section " + quoted(holder);
  return terminalSafe(path) + " is busy: " + section +
         " of this server reads it, so two sections name one mouse. Remove one of them, or give "
         "each its own Device.";
}

std::string notATerminalMessage(const std::string &path, Audience audience) {
  return terminalSafe(path) + " is not a serial device (not a terminal). " +
         (audience == Audience::XModule ? "Set Device to" : "Give") +
         " the mouse's serial port, such as /dev/ttyS0 or /dev/ttyUSB0.";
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

// text is escaped here but why goes in as it is, so a caller that builds why from outside text has
// to escape it first.
std::string badSettingsMessage(const std::string &path, const std::string &text,
                               const std::string &why) {
  return "cannot set up " + terminalSafe(path) + " with \"" + terminalSafe(text) + "\": " + why +
         ".";
}

// Both numbers are printed as given, so they must count alike: either both with the terminating
// NUL or both without it.
std::string settingsTooLongMessage(const std::string &path, std::size_t size,
                                   std::size_t capacity) {
  return "cannot set up " + terminalSafe(path) + ": its settings text is " + std::to_string(size) +
         " bytes long and the driver takes at most " + std::to_string(capacity) +
         ", so it would cut it short. Give a shorter one.";
}

std::string refusedSettingsMessage(const std::string &path, const LineSettings &wanted, int error) {
  // EINVAL gets a cause because its system text alone says little; other errors end with their own
  // text.
  return "cannot set up " + terminalSafe(path) + " as " + formatLineSettings(wanted) + ": " +
         std::strerror(error) +
         (error == EINVAL ? "; its driver cannot do that rate or framing." : ".");
}

// For the case without an error: tcsetattr reports success when it could make any of the changes,
// so a refused rate shows only when the settings are read back and compared.
std::string otherSettingsMessage(const std::string &path, const LineSettings &took,
                                 const LineSettings &wanted) {
  return terminalSafe(path) + " took " + formatLineSettings(took) + " when asked for " +
         formatLineSettings(wanted) + "; its driver cannot do that rate or framing.";
}

std::string modemLinesRefusedMessage(const std::string &path, int error) {
  return "cannot raise DTR and RTS on " + terminalSafe(path) + " (" + std::strerror(error) +
         "); a mouse powered from them will stay dark.";
}

// Only words the result; the caller measures and decides. As a scale, 8N2 takes 11 bits a byte
// with the start bit, so 1200 baud carries about 109 bytes a second.
std::string floodMessage(const std::string &path, int baud, int bytesPerSecond) {
  return terminalSafe(path) + " delivers more than a serial line at " + std::to_string(baud) +
         " baud can carry (" + std::to_string(bytesPerSecond) +
         " bytes a second): that is not a mouse. Its bytes are dropped until it calms down; "
         "check what is behind the device.";
}

// why is neither escaped nor given a full stop here, so it has to arrive ready to show.
std::string hangUpMessage(const std::string &path, const std::string &why) {
  return "lost " + terminalSafe(path) + ": " + why;
}

std::string readingMessage(const std::string &path, int baud, bool modemLines) {
  // The framing is fixed text, not taken from an argument: it has to change together with the
  // "8N2" that the driver's enable forces.
  return "reading " + terminalSafe(path) + " at " + std::to_string(baud) + " baud, 8N2, " +
         (modemLines ? "DTR and RTS raised" : "no modem lines to raise");
}

std::string closedMessage(const std::string &path) {
  return "closed " + terminalSafe(path) + " and put its line back as it was";
}

std::string describeHoldersFor(const std::string &path, const std::vector<LineHolder> &holders) {
  std::string text = describeHoldersAndReaders(only(holders, false));
  // Each server is looked up for this path to find its section. With cat as well, the text
  // becomes: 99 (cat) reads it and the X server 812 (Xorg) reads it as its input device "Mouse".
  for (const LineHolder &server : only(holders, true))
    text += (text.empty() ? "" : " and ") + describeServer(server, xServerHolder(server, path));
  return text;
}

std::string howToFree(const std::string &path, const std::vector<LineHolder> &holders,
                      Audience audience) {
  const std::vector<LineHolder> others = only(holders, false);
  // Without the test a list of X servers alone would begin with "stop them ()".
  std::string text = others.empty() ? "" : stopOthers(others);
  for (const LineHolder &server : only(holders, true)) {
    const XServerHolder found = xServerHolder(server, path);
    if (!text.empty()) text += "; ";
    // A service is told to settle on one of the two setups; other readers get the xinput commands,
    // which can be undone and leave the setup alone.
    text += audience == Audience::Service ? keepOnePath(path, unitOf("/proc/self"), &found)
                                          : xinputAdvice(found);
  }
  return text;
}

std::string sharedLineWarning(const std::string &path, const std::vector<LineHolder> &holders,
                              const std::string &reader, Audience audience) {
  // An empty result means there is nothing to warn about.
  if (holders.empty()) return "";
  const bool one = holders.size() == 1;
  std::string readers;
  // A single holder has just been named, so a relative clause is enough. With several, those seen
  // reading are named again: "99 (cat), 7 (sleep); 99 (cat) reads it".
  if (one && holders[0].reads) readers = ", which reads it";
  if (!one) {
    std::vector<LineHolder> some;
    for (const LineHolder &holder : holders)
      if (holder.reads) some.push_back(holder);
    // When none was seen reading, nothing is added, because reads is also false where it could not
    // be told.
    if (!some.empty()) readers = "; " + describeHoldersAndReaders(some);
  }
  return terminalSafe(path) + " is also open in " + describeHolders(holders) + readers +
         ": the bytes " + (one ? "it reads" : "they read") + " never reach " + reader +
         ", so the mouse may move in jerks or not at all. " +
         capitalised(howToFree(path, holders, audience)) + "; reading on meanwhile.";
}

Audience programAudience() {
  // The template unit mscmouse@.service: its instances are the service.
  return unitOf("/proc/self").compare(0, 9, "mscmouse@") == 0 ? Audience::Service
                                                              : Audience::Program;
}

}  // namespace mscmouse
