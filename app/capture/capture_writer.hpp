// SPDX-License-Identifier: MIT
// --record: writes every chunk read to a capture file as it arrives, and a
// mark where the device was lost, with times counted from the first line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "stop_view.hpp"

namespace mscmouse {

class CaptureWriter {
 public:
  // Creates (or empties) the file and writes the header; throws Failure
  // when it cannot, and a file it could not start is not left behind.
  // source names what is captured. A FIFO without a reader is waited for,
  // saying so, until a stop (then RunStopped); stop is looked at only here.
  CaptureWriter(const std::string &path, const std::string &source, const StopView &stop);

  // One line per chunk, flushed at once so that a crash keeps it. seconds
  // are on the run clock; the file counts from its first line.
  void write(double seconds, const std::uint8_t *bytes, std::size_t size);
  // The device went away at seconds, and the bytes pending were dropped.
  void writeLoss(double seconds);

 private:
  void put(const std::string &text);  // and flush; throws Failure
  double sinceFirst(double seconds);

  struct Closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::optional<double> first_;
  off_t whole_ = 0;  // bytes of the lines written in full
};

}  // namespace mscmouse
