// SPDX-License-Identifier: MIT
// What the command line chooses for one run from the options every mode
// may take (each mode's own settings live with the mode). The command line
// fills it and the run modes read it as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output.hpp"

namespace mscmouse {

struct RunOptions {
  std::string device;  // the mouse's serial device, or the one to examine
  int baud = 1200;
  OutputSettings output;
  bool debug = false;
  std::optional<std::uint64_t> count;  // stop after this many events
  bool stats = false;
  bool reconnect = false;
  std::string record;  // capture file to write, if any
};

}  // namespace mscmouse
