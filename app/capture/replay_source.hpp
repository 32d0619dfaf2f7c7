// SPDX-License-Identifier: MIT
// The file behind --replay, opened and read so that a stop signal ends a
// wait for a writer (a FIFO) or for bytes (a tty, a silent pipe) at once.
#pragma once

#include <memory>
#include <string>

#include "capture_reader.hpp"
#include "stop_view.hpp"
#include "unique_fd.hpp"

namespace mscmouse {

class ReplaySource {
 public:
  // Opens path; throws Failure naming it, RunStopped on a stop signal.
  // raw: a binary dump, cut as the line at baud would deliver it. Its waits
  // give way to stop, which must outlive it.
  ReplaySource(const std::string &path, bool raw, int baud, const StopView &stop);

  // Chunks whose next() throws Failure on a read error, CaptureFormatError
  // naming the line, RunStopped on a stop signal.
  ChunkSource &chunks() { return *chunks_; }

 private:
  std::string path_;
  UniqueFd fd_;
  std::unique_ptr<ChunkSource> chunks_;
};

}  // namespace mscmouse
