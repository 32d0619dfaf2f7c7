// SPDX-License-Identifier: MIT
// Everything the command line chooses for one run. The command line fills
// it and the run modes read it as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output.hpp"

namespace mscmouse {

struct RunOptions {
  std::string device;  // the mouse's serial device, or the one to examine
  std::string replay;  // --replay: the capture
  int baud = 1200;
  OutputSettings output;
  bool debug = false;
  std::optional<std::uint64_t> count;  // stop after this many events
  bool stats = false;
  bool reconnect = false;
  std::string record;     // capture file to write, if any
  bool raw = false;       // replay a binary dump
  bool realtime = false;  // replay at the capture's pace
  double seconds = 10;    // --diagnose: how long to listen
};

}  // namespace mscmouse
