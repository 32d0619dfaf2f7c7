// SPDX-License-Identifier: MIT
// Whether a path is the terminal mscmouse was started from. Read as a
// mouse, that terminal would lose its keyboard to mscmouse, and Ctrl-C
// typed there would reach mscmouse as bytes instead of as a signal.
#pragma once

#include <string>

namespace mscmouse {

// True when path is this process's controlling terminal, or /dev/tty.
bool isControllingTerminal(const std::string &path);

}  // namespace mscmouse
