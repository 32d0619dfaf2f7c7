// SPDX-License-Identifier: MIT
// Every sentence about a serial line that a person reads, each written here
// alone: why it would not open, why it would not take its settings, who else
// has it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "line_holders.hpp"
#include "line_settings.hpp"

namespace mscmouse {

// Who reads a line's messages, which decides the advice they give: the
// program run by hand, the program as the service udev starts, or the X
// server's log, written by the input module inside the server.
enum class Audience { Program, Service, XModule };

// Why open(2), flock or TIOCEXCL failed with error, and what to do next.
std::string openFailureMessage(const std::string &path, int error, Audience audience);
// The line is taken: who has it (read from /proc now) and how to free it.
std::string busyMessage(const std::string &path, Audience audience);
// The same with the holders already known (none: not named).
std::string busyMessage(const std::string &path, const std::vector<LineHolder> &holders,
                        Audience audience);
// In the X server, the line is held by another InputDevice section of the
// same server, whose Identifier is holder ("" when it is not known).
std::string heldBySectionMessage(const std::string &path, const std::string &holder);
std::string notATerminalMessage(const std::string &path, Audience audience);
// The process already has as many lines open as a stop can put back.
std::string tooManyLinesMessage(const std::string &path, int most);
// A settings text for a line that is not open.
std::string notOpenMessage(const std::string &path);
std::string unreadableSettingsMessage(const std::string &path, int error);

// A settings text that does not parse; why says what is wrong with it.
std::string badSettingsMessage(const std::string &path, const std::string &text,
                               const std::string &why);
// A settings text of size bytes for a driver that takes at most capacity.
std::string settingsTooLongMessage(const std::string &path, std::size_t size, std::size_t capacity);
// tcsetattr or its read-back failed with error.
std::string refusedSettingsMessage(const std::string &path, const LineSettings &wanted, int error);
// The line read back other settings than it was given.
std::string otherSettingsMessage(const std::string &path, const LineSettings &took,
                                 const LineSettings &wanted);
std::string modemLinesRefusedMessage(const std::string &path, int error);

// The line delivers more than its rate can carry: not a mouse; what comes
// beyond the rate is dropped until the line calms down.
std::string floodMessage(const std::string &path, int baud, int bytesPerSecond);

// "lost PATH: why"; the caller says what its user does next.
std::string hangUpMessage(const std::string &path, const std::string &why);

// The X module's line when it has taken path: "reading PATH at 1200 baud,
// 8N2, DTR and RTS raised". The program finds the section that holds a line
// by this line in the server's log (x_server_holder.hpp).
std::string readingMessage(const std::string &path, int baud, bool modemLines);
// The X module's line when it has let path go.
std::string closedMessage(const std::string &path);

// These two are shown as they are, as describeHolders is: names in terminalSafe,
// commands' words as shellWord.
// Who holds path, in words that fit each holder: "99 (cat) reads it", "the X
// server 812 (Xorg) reads it as its input device "Mouse"".
std::string describeHoldersFor(const std::string &path, const std::vector<LineHolder> &holders);
// How audience frees path from holders, each in the way that fits it: a
// service stopped by its unit, a process by its pid, and an X server never
// stopped: its one input device is disabled (xinput disable), or, for the
// service, one of the two paths set up for the mouse is kept.
std::string howToFree(const std::string &path, const std::vector<LineHolder> &holders,
                      Audience audience);

// The service's advice when the X server's module reads its mouse too: keep
// one of the two paths, the service by unit (its own, where it has one) or
// the module by its section, found or named by the section's Device.
struct XServerHolder;
std::string keepOnePath(const std::string &path, const std::string &unit,
                        const XServerHolder *found);

// Other holders of a line that reader goes on reading: the bytes they take
// never reach it. "" when there are none.
std::string sharedLineWarning(const std::string &path, const std::vector<LineHolder> &holders,
                              const std::string &reader, Audience audience);

// How the program runs now: as the mscmouse@ service when its own cgroup is
// that unit's, by hand otherwise.
Audience programAudience();

}  // namespace mscmouse
