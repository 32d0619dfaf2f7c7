// SPDX-License-Identifier: MIT
// The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) as every layer sees
// them: a flag, a descriptor that turns readable, and waits that end when a
// stop comes. A clean-up that hangs, or a second stop signal, ends the
// process after the serial line has been put back.
#pragma once

#include <cstddef>

namespace mscmouse {

// Installs the handlers for as long as it lives, one per program (and
// ignores SIGPIPE: a reader that left is seen as EPIPE). Throws
// std::system_error.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;
};

bool stopRequested();
// "SIGINT", "SIGTERM", "SIGHUP" or "SIGQUIT" once stopRequested().
const char *stopSignalName();
// Readable from the first stop signal on, while a StopSignals lives; -1
// when none does.
int stopFd();

// Waits up to timeoutMs (-1: for ever) for events on fd (-1: none, a pause).
// True when fd is ready, false on time-out; throws RunStopped when a stop
// signal comes.
bool waitFor(int fd, short events, int timeoutMs = -1);

// Writes all of data to fd, waiting for room as waitFor does (so a reader
// that stalls cannot hold a stop). Returns 0, or the errno of the write that
// failed.
int writeAll(int fd, const void *data, std::size_t size);

// A socket that a clean-up may block on (the X connection): shut down when
// the clean-up after a stop takes too long, so the call blocked on it fails.
void addSocketToCut(int fd);
void removeSocketToCut(int fd);

}  // namespace mscmouse
