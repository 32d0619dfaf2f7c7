// SPDX-License-Identifier: MIT
#include "line_output.hpp"

#include <cerrno>
#include <cstring>

#include "stop_request.hpp"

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

class LineOutput : public Output {
 public:
  LineOutput(LineFormat format, int fd) : format_(format), fd_(fd) {}

  void deliver(const MouseEvent &event) override {
    // Straight to the descriptor, not through stdio: a write blocked on a
    // reader that does not read must still give way to a stop signal.
    const std::string line = format_(event) + "\n";
    const int error = writeAll(fd_, line.data(), line.size());
    if (error == EPIPE) throw RunStopped();
    // Not OutputLost: standard output does not come back.
    if (error != 0) throw OutputError(writeFailure(error));
  }

 private:
  LineFormat format_;
  int fd_;
};

}  // namespace

std::unique_ptr<Output> makeLineOutput(LineFormat format, int fd) {
  return std::make_unique<LineOutput>(format, fd);
}

}  // namespace mscmouse
