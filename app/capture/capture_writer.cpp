// SPDX-License-Identifier: MIT
// Writes the chunks read, and where the device was lost, to a capture file.
#include "capture_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture_format.hpp"
#include "failure.hpp"
#include "open_for_writing.hpp"
#include "outside_text.hpp"
#include "say.hpp"

namespace mscmouse {

namespace {

std::FILE *openCapture(const std::string &path, const StopView &stop) {
  OpenedFile out = openForWriting(
      path,
      [&] {
        say("--record %s is a FIFO with no reader yet; waiting for one (a stop signal ends the "
            "wait)",
            terminalSafe(path).c_str());
      },
      [&] { return stop.stopRequested(); });
  if (out.stopped) throw RunStopped();
  std::FILE *file = out.fd ? ::fdopen(out.fd.get(), "w") : nullptr;
  if (!file)
    throw Failure("cannot write the capture file " + terminalSafe(path) + ": " +
                  std::strerror(out.error != 0 ? out.error : errno) +
                  ". Choose a file in a directory you can write to.");
  out.fd.release();
  // Unbuffered: a line that fails leaves nothing behind in stdio to be
  // written, torn, when the file is closed.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool isRegularFile(std::FILE *file) {
  struct stat identity {};
  return ::fstat(fileno(file), &identity) == 0 && S_ISREG(identity.st_mode);
}

}  // namespace

CaptureWriter::CaptureWriter(const std::string &path, const std::string &source,
                             const StopView &stop)
    : path_(path), file_(openCapture(path, stop)) {
  try {
    put(captureHeader(source));
  } catch (const Failure &) {
    // A capture that never started (a full disk) is no capture; a FIFO or a
    // device such as /dev/full is not ours to remove.
    if (isRegularFile(file_.get())) ::unlink(path.c_str());
    throw;
  }
}

double CaptureWriter::sinceFirst(double seconds) {
  // A capture begun an idle hour before the first byte replays at once.
  if (!first_) first_ = seconds;
  return seconds - *first_;
}

void CaptureWriter::put(const std::string &text) {
  if (std::fputs(text.c_str(), file_.get()) >= 0 && std::fflush(file_.get()) == 0) {
    whole_ += static_cast<off_t>(text.size());
    return;
  }
  const int error = errno;
  // A full disk can take part of a line; without it the capture still ends
  // on a whole line and replays up to there.
  if (isRegularFile(file_.get())) {
    [[maybe_unused]] const int cut = ::ftruncate(fileno(file_.get()), whole_);
  }
  throw Failure("cannot write the capture file " + terminalSafe(path_) + ": " +
                std::strerror(error) + ". Free some disk space or record elsewhere.");
}

void CaptureWriter::write(double seconds, const std::uint8_t *bytes, std::size_t size) {
  put(formatCaptureLine(sinceFirst(seconds), bytes, size) + "\n");
}

void CaptureWriter::writeLoss(double seconds) { put(formatLossLine(sinceFirst(seconds)) + "\n"); }

}  // namespace mscmouse
