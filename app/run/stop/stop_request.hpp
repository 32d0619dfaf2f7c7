// SPDX-License-Identifier: MIT
// The stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT), owned by the run: a
// flag, a descriptor that turns readable, waits that end when a stop comes,
// and the view of them handed to the layers below. A clean-up that hangs,
// or a second stop signal, ends the process after the serial lines have
// been put back.
#pragma once

#include "stop_view.hpp"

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

// The stop as the output and the capture see it; the sockets it cuts sit in
// a small fixed table, as the handler that cuts them cannot allocate.
const StopView &stopView();

}  // namespace mscmouse
