// SPDX-License-Identifier: MIT
// The line itself for --diagnose: set up as the driver would (8N2 at the
// rate, DTR and RTS raised), then only read from. Nothing is ever written
// to the mouse. The line's settings and modem lines are put back on close.
#pragma once

#include <termios.h>

#include <string>

#include "diagnosis.hpp"
#include "unique_fd.hpp"

namespace mscmouse {

class LineListener {
 public:
  // Opens the line and takes it for itself; busyError() or lineError() say
  // why when open() is false.
  explicit LineListener(std::string path);
  ~LineListener();
  LineListener(const LineListener &) = delete;
  LineListener &operator=(const LineListener &) = delete;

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
  ListenFacts listen(double seconds, int stopFd);

 private:
  std::string path_;
  UniqueFd fd_;
  termios saved_{};
  int savedModemLines_ = -1;  // -1: the line has none, or they were not read
  std::string busyError_;
  std::string lineError_;
};

}  // namespace mscmouse
