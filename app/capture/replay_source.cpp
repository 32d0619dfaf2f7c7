// SPDX-License-Identifier: MIT
// Opens and reads the --replay file so that a stop signal ends any wait on it.
#include "replay_source.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// A blocking open: a FIFO waits here for its writer, until EINTR says that
// a signal came.
UniqueFd openStoppably(const std::string &path, const StopView &stop) {
  while (true) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR)
      throw Failure("cannot read the capture " + terminalSafe(path) + ": " + std::strerror(errno) +
                    ". Check the file name.");
    if (stop.stopRequested()) throw RunStopped();
  }
}

}  // namespace

ReplaySource::ReplaySource(const std::string &path, bool raw, int baud, const StopView &stop)
    : path_(path), fd_(openStoppably(path, stop)) {
  struct stat identity {};
  if (::fstat(fd_.get(), &identity) != 0)
    throw Failure("cannot read the capture " + terminalSafe(path) + ": " + std::strerror(errno) +
                  ".");
  // A directory opens like an empty file; replaying it would look like success.
  if (S_ISDIR(identity.st_mode))
    throw Failure("cannot read the capture " + terminalSafe(path) +
                  ": it is a directory. Give the capture file inside it.");
  ReadSome read = [this, &stop](std::uint8_t *buffer, std::size_t size) -> std::size_t {
    while (true) {
      stop.waitFor(fd_.get(), POLLIN);
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR && errno != EAGAIN)
        throw Failure("cannot read the capture " + terminalSafe(path_) + ": " +
                      std::strerror(errno) + ". Check the file and the disk it is on.");
    }
  };
  if (raw)
    chunks_ = std::make_unique<RawDumpReader>(std::move(read), baud);
  else
    chunks_ = std::make_unique<CaptureReader>(path, std::move(read));
}

}  // namespace mscmouse
