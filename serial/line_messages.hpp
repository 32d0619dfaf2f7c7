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

// Why open(2), flock or TIOCEXCL failed with error, and what to do next.
std::string openFailureMessage(const std::string &path, int error);
// The line is taken: who has it (read from /proc now) and how to stop them.
std::string busyMessage(const std::string &path);
std::string notATerminalMessage(const std::string &path);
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

// "lost PATH: why"; the caller says what its user does next.
std::string hangUpMessage(const std::string &path, const std::string &why);

// Other holders of a line that reader goes on reading: the bytes they take
// never reach it. "" when there are none.
std::string sharedLineWarning(const std::string &path, const std::vector<LineHolder> &holders,
                              const std::string &reader);

}  // namespace mscmouse
