// SPDX-License-Identifier: MIT
#include "capture_writer.hpp"

#include <cerrno>
#include <cstring>

#include "capture_format.hpp"
#include "failure.hpp"
#include "outside_text.hpp"

namespace mscmouse {

CaptureWriter::CaptureWriter(const std::string &path, const std::string &source)
    : path_(path), file_(std::fopen(path.c_str(), "w")) {
  if (!file_)
    throw Failure("cannot write the capture file " + terminalSafe(path) + ": " +
                  std::strerror(errno) + ". Choose a file in a directory you can write to.");
  put(captureHeader(source));
}

double CaptureWriter::sinceFirst(double seconds) {
  // A capture begun an idle hour before the first byte replays at once.
  if (!first_) first_ = seconds;
  return seconds - *first_;
}

void CaptureWriter::put(const std::string &text) {
  if (std::fputs(text.c_str(), file_.get()) < 0 || std::fflush(file_.get()) != 0)
    throw Failure("cannot write the capture file " + terminalSafe(path_) + ": " +
                  std::strerror(errno) + ". Free some disk space or record elsewhere.");
}

void CaptureWriter::write(double seconds, const std::uint8_t *bytes, std::size_t size) {
  put(formatCaptureLine(sinceFirst(seconds), bytes, size) + "\n");
}

void CaptureWriter::writeLoss(double seconds) { put(formatLossLine(sinceFirst(seconds)) + "\n"); }

}  // namespace mscmouse
