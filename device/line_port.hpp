// SPDX-License-Identifier: MIT
// A serial device as the driver's PortRecord, over the one SerialLine: open
// takes the line for itself, MSC_REQUEST_SETTINGS sets it up,
// MSC_REQUEST_ENABLE powers the mouse, MSC_REQUEST_DISABLE drops the modem
// lines, close puts the line back as it was.
#pragma once

#include <string>

#include "msc_host.h"
#include "serial_line.hpp"

namespace mscmouse {

class LinePort {
 public:
  // path is opened by this name every time, never by the node it resolved
  // to: a freed pty or tty number soon belongs to another program. Throws
  // std::length_error, with the sentence to say, when settings is longer
  // than the driver takes whole: it would cut the text silently.
  // audience is who reads the line's messages.
  LinePort(std::string path, std::string settings, RefusedModemLines refused, Audience audience,
           HolderNaming naming = HolderNaming::AtOpen);
  LinePort(const LinePort &) = delete;
  LinePort &operator=(const LinePort &) = delete;

  // What the driver is given; its operations find this object again.
  PortRecord *record() { return &host_.record; }
  SerialLine &line() { return line_; }
  const SerialLine &line() const { return line_; }
  const std::string &path() const { return line_.path(); }
  // The settings of the next enable (a line that is up keeps its own until
  // then); throws as the constructor does.
  void setSettings(std::string settings);

  // Why the last open, or the first request since that failed, failed,
  // worded for a person; "" when the line is up as asked. The driver
  // ignores the results of its control requests, so the host reads this
  // after enable.
  const std::string &failure() const { return failure_; }
  // A refusal the line was read on despite (RefusedModemLines::ReadOn).
  const std::string &warning() const { return line_.warning(); }
  // Opens the closed port and closes it again, saying nothing; false, with
  // failure() set, when it cannot be opened.
  bool probe();

 private:
  struct HostPort {
    PortRecord record;  // first member: the operations cast back
    LinePort *owner;
  };
  static LinePort &of(PortRecord *port);
  static int openPort(PortRecord *port);
  static int closePort(PortRecord *port);
  static int controlPort(PortRecord *port, int request, void *argument);
  int failed();

  SerialLine line_;
  std::string settings_;
  RefusedModemLines refused_;
  std::string failure_;
  HostPort host_{};
};

}  // namespace mscmouse
