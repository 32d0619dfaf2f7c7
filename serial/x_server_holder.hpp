// SPDX-License-Identifier: MIT
// An X server that holds a serial line: which of its input devices reads
// it, so that the advice frees that one device and leaves the session alone.
#pragma once

#include <string>
#include <vector>

#include "line_holders.hpp"

namespace mscmouse {

struct XServerHolder {
  std::string display;     // ":0" from its command line, "" when it names none
  std::string log;         // the log it writes, as its command line and user say
  std::string identifier;  // the InputDevice section reading the line, "" when not found
};

// Reads the server's command line (its display and -logfile) and its log,
// where the module says "IDENTIFIER: reading PATH at ..." for each line it
// takes; the last such line about the device behind path names the section.
XServerHolder xServerHolder(const LineHolder &server, const std::string &path);

// The X servers whose log says that one of their sections reads path now,
// found by name, not by descriptor: another user's descriptors are hidden,
// and a rootless desktop's user does not see a root server's.
std::vector<LineHolder> xServersReading(const std::string &path);

// lineHolders, or where it finds none, the X servers reading path.
std::vector<LineHolder> visibleHolders(const std::string &path);

// The section named by the module's "reading" line logLine when it is about
// the device behind path, "" otherwise; its name and path as they were
// before the module escaped them for the log.
std::string readerOfLogLine(const std::string &logLine, const std::string &path);

// "xinput disable "Mouse"" (the name as a shell word), or with a placeholder
// when the section was not found.
std::string xinputDisableCommand(const XServerHolder &server);

// Where the section's name can be read when it was not found in the log.
std::string whereToFindIdentifier(const XServerHolder &server);

}  // namespace mscmouse
