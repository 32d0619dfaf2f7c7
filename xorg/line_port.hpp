// SPDX-License-Identifier: MIT
// The driver's PortRecord over the shared SerialLine: open takes the line,
// the settings request sets it raw 8N2 at the baud, enable raises DTR and
// RTS, disable drops them, close puts the line back as it was.
#pragma once

#include <string>

#include "msc_host.h"
#include "serial_line.hpp"

namespace mscmouse {

class LinePort {
 public:
  // path is opened by this name every time, never by the node it resolved
  // to: a freed pty or tty number soon belongs to another program.
  LinePort(std::string path, int baud);
  LinePort(const LinePort &) = delete;
  LinePort &operator=(const LinePort &) = delete;

  PortRecord *record() { return &host_.record; }
  SerialLine &line() { return line_; }
  const std::string &path() const { return line_.path(); }
  int baud() const { return baud_; }
  // The rate of the next enable; a line that is up keeps its own until then.
  void setBaud(int baud);

  // Why the last open or the first failed request since failed, worded for
  // a person; empty when the line is up as asked. The driver ignores the
  // results of its control requests, so the host reads this after enable.
  const std::string &failure() const { return failure_; }

 private:
  struct HostPort {
    PortRecord record;  // first member: the operations cast back
    LinePort *owner;
  };
  static LinePort &of(PortRecord *port);
  static int openPort(PortRecord *port);
  static int closePort(PortRecord *port);
  static int controlPort(PortRecord *port, int request, void *argument);

  SerialLine line_;
  int baud_;
  std::string settings_;
  std::string failure_;
  HostPort host_{};
};

}  // namespace mscmouse
