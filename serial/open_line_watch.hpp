// SPDX-License-Identifier: MIT
// A process's watch over the lines its SerialLines open: a host that must
// put lines back where no owner's close runs (a signal handler) installs one;
// a host that needs none (the X server's module) installs nothing, and opens
// as many lines as it likes.
#pragma once

#include <termios.h>

namespace mscmouse {

class OpenLineWatch {
 public:
  // A line was opened and nothing changed on it yet: saved and modemLines
  // (-1: none) are what close puts back. A token for closing(), or -1 when
  // the watch has no room, and the line is not opened.
  virtual int opened(int fd, const termios &saved, int modemLines) noexcept = 0;
  // The line of token was put back and is about to be closed.
  virtual void closing(int token) noexcept = 0;
  // How many lines the watch has room for, for the refusal of one more.
  virtual int capacity() const noexcept = 0;

 protected:
  ~OpenLineWatch() = default;
};

// Installs watch (null: none) for the lines opened from now on; returns the
// one before. Not thread-safe: called at the start, before any line opens.
OpenLineWatch *watchOpenLines(OpenLineWatch *watch);

// Termios first: setting a rate from B0 raises DTR, so the modem lines go
// back last to stay as saved; then the line is no longer exclusive.
// Async-signal-safe.
void putBackLine(int fd, const termios &saved, int modemLines) noexcept;

}  // namespace mscmouse
