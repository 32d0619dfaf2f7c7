// SPDX-License-Identifier: MIT
// The master side of a new pseudo-terminal: the simulated mouse writes here
// and a reader opens slavePath() like a real serial device.
#pragma once

#include <string>

#include "unique_fd.hpp"

namespace mscmouse::sim {

class PtyMaster {
 public:
  // Throws std::system_error when no pseudo-terminal can be made.
  PtyMaster();

  int fd() const { return master_.get(); }
  const std::string &slavePath() const { return slavePath_; }

  // True once a reader has opened the slave and set the line up as a serial
  // mouse port: raw input and two stop bits.
  bool readerConfigured() const;
  // True while no program has the slave open.
  bool readerAbsent() const;
  // After a reader has gone: the line counts as set up again only once the
  // next reader sets it up, whatever the last one left behind.
  void forgetReader();

 private:
  UniqueFd master_;
  std::string slavePath_;
};

}  // namespace mscmouse::sim
