// SPDX-License-Identifier: MIT
// The line itself for --diagnose: set up as the driver would (8N2 at the
// rate, DTR and RTS raised), then only read from. Nothing is ever written
// to the mouse. The line's settings and modem lines are put back on close.
#pragma once

#include <string>

#include "diagnosis.hpp"
#include "listen_progress.hpp"
#include "serial_line.hpp"

namespace mscmouse {

class LineListener {
 public:
  // Opens the line and takes it for itself; busyError() or lineError() say
  // why when open() is false.
  explicit LineListener(std::string path);

  bool open();
  const std::string &busyError() const { return busyError_; }
  const std::string &lineError() const { return lineError_; }

  // 8N2 at baud, read back; raises DTR and RTS. False, with lineError(), when
  // the line refused.
  bool setUp(int baud, LineFacts &facts);
  // Changes only the rate, throwing away what came at the old one.
  bool setRate(int baud);
  // Everything that arrives in seconds from the first byte (or seconds of
  // silence), with the error counters before and after; ends early, with
  // stopped set, when stopFd becomes readable.
  // progress, when given, hears of the time left and the bytes so far.
  ListenFacts listen(double seconds, int stopFd, ListenProgress *progress = nullptr);

 private:
  SerialLine line_;
  std::string busyError_;
  std::string lineError_;
};

}  // namespace mscmouse
