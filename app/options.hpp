// The command line of mscmouse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output.hpp"

namespace mscmouse {

enum class Mode { Device, Replay, Demo };

struct Options {
  Mode mode = Mode::Device;
  std::string device;  // Device mode
  std::string replay;  // Replay mode
  int baud = 1200;
  OutputSettings output;
  bool debug = false;
  std::optional<std::uint64_t> count;
  bool stats = false;
  bool reconnect = false;
  std::string record;
  bool raw = false;
  bool realtime = false;
};

// Fills options; returns nothing to run on, or the exit code to leave with
// (0 after --help, 2 after a usage error, which it has explained).
std::optional<int> parseOptions(int argc, char **argv, Options &options);

}  // namespace mscmouse
