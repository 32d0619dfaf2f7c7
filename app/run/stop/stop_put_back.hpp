// SPDX-License-Identifier: MIT
// The program's table of open serial lines, which a stop signal puts back
// when it ends the process before the owners' close can run. Fixed in size,
// as a signal handler cannot allocate.
#pragma once

namespace mscmouse {

// How many lines the program may have open at once.
constexpr int kStopPutBackLines = 8;

// Installs the table as the process's OpenLineWatch; lines opened from now
// on are in it. Called once the stop signals are handled.
void watchLinesForStop();

// Async-signal-safe: puts back every line in the table as saved.
void putBackAllForStop() noexcept;

}  // namespace mscmouse
