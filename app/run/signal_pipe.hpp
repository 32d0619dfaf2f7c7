// SIGINT, SIGTERM, SIGHUP and SIGQUIT as a readable descriptor, so that the event loop's
// poll wakes for them. Also ignores SIGPIPE: a closed pipe is an error to
// report, not a reason to die silently.
#pragma once

#include "unique_fd.hpp"

namespace mscmouse {

class SignalPipe {
 public:
  SignalPipe();  // one per program; throws std::system_error
  ~SignalPipe();
  SignalPipe(const SignalPipe &) = delete;
  SignalPipe &operator=(const SignalPipe &) = delete;

  int fd() const { return read_.get(); }
  // True once a stop signal has arrived; empties the pipe.
  bool stopRequested();
  // "SIGINT", "SIGTERM", "SIGHUP" or "SIGQUIT", once stopRequested().
  const char *signalName() const;

 private:
  UniqueFd read_;
  UniqueFd write_;
  bool stopped_ = false;
};

}  // namespace mscmouse
