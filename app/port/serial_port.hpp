// SPDX-License-Identifier: MIT
// A serial device as the driver's PortRecord, over the one SerialLine: open
// takes the line for itself, MSC_REQUEST_SETTINGS sets it up,
// MSC_REQUEST_ENABLE and MSC_REQUEST_DISABLE raise and drop the modem
// lines, close puts the line back as it was.
#pragma once

#include <string>

#include "msc_host.h"
#include "serial_line.hpp"

namespace mscmouse {

class SerialPort {
 public:
  // "8N2 baud".
  SerialPort(std::string path, int baud);
  // Throws Failure when settings is longer than the driver takes whole: it
  // would cut the text silently.
  SerialPort(std::string path, std::string settings);
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;

  // What the driver is given; its operations find this object again.
  PortRecord *record() { return &host_.record; }
  int fd() const { return line_.fd(); }
  SerialLine &line() { return line_; }

  // The last open or settings failure, worded for a person ("" if none).
  // The port never says it itself: the run says it once, as it ends or
  // waits for the line.
  const std::string &failure() const { return line_.message(); }
  // True when the last MSC_REQUEST_SETTINGS could not set the line up as
  // asked.
  bool settingsFailed() const { return settingsFailed_; }
  // Opens the closed port and closes it again, saying nothing; false, with
  // failure() set, when it cannot be opened.
  bool probe();

 private:
  static SerialPort &of(PortRecord *port);
  static int openPort(PortRecord *port);
  static int closePort(PortRecord *port);
  static int controlPort(PortRecord *port, int request, void *argument);

  // The driver's PortRecord * points here; the operations cast it back.
  struct HostPort {
    PortRecord record;  // first member
    SerialPort *owner;
  };

  HostPort host_;
  SerialLine line_;
  std::string settings_;
  bool settingsFailed_ = false;
};

}  // namespace mscmouse
