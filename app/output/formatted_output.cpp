// SPDX-License-Identifier: MIT
// The output behind text and JSON: one formatted line per event, written whole.
#include "formatted_output.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mscmouse {
namespace {

// What a person is told when standard output refuses an event; a reader
// that left (EPIPE) is no failure and is not told.
std::string writeFailure(int error) {
  const std::string reason = std::strerror(error);
  switch (error) {
    case EBADF:
      return "cannot write events: standard output is closed (" + reason +
             "). Start mscmouse with its output going somewhere, for example > events.txt or "
             "> /dev/null.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "cannot write events to standard output: " + reason +
             ". Send the output to a disk that has room.";
    default:
      return "cannot write events to standard output: " + reason + ".";
  }
}

// Writes all of data to fd, waiting for room as stop.waitFor does (so a
// reader that stalls cannot hold a stop). Returns 0, or the errno of the
// write that failed.
int writeAll(int fd, const void *data, std::size_t size, const StopView &stop) {
  const char *at = static_cast<const char *>(data);
  while (size > 0) {
    stop.waitFor(fd, POLLOUT);
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

class FormattedOutput : public Output {
 public:
  FormattedOutput(EventFormat format, int fd, const StopView &stop)
      : format_(format), fd_(fd), stop_(stop) {}

  void deliver(const MouseEvent &event) override {
    // Straight to the descriptor, not through stdio: a write blocked on a
    // reader that does not read must still give way to a stop signal.
    const std::string text = format_(event) + "\n";
    const int error = writeAll(fd_, text.data(), text.size(), stop_);
    if (error == EPIPE) throw RunStopped();
    // Not OutputLost: standard output does not come back.
    if (error != 0) throw OutputError(writeFailure(error));
  }

 private:
  EventFormat format_;
  int fd_;
  const StopView &stop_;
};

}  // namespace

std::unique_ptr<Output> makeFormattedOutput(EventFormat format, int fd, const StopView &stop) {
  return std::make_unique<FormattedOutput>(format, fd, stop);
}

}  // namespace mscmouse
