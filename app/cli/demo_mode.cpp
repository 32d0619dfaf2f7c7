// SPDX-License-Identifier: MIT
// --demo: read a simulated mouse on a new pseudo-terminal for a few seconds.
#include "demo.hpp"
#include "mode.hpp"

namespace mscmouse {
namespace {

CLI::Option *addDemoOptions(CLI::App &app, RunOptions &) {
  return app.add_flag(
      "--demo",
      "Read a simulated mouse on a new pseudo-terminal for a few seconds, then print the stats "
      "(e.g. --demo)");
}

}  // namespace

extern const Mode kDemoMode;
const Mode kDemoMode = {
    /*usage=*/"mscmouse [OPTIONS] --demo",
    /*examples=*/{"mscmouse --demo"},
    /*addOptions=*/addDemoOptions,
    /*ownOptions=*/{},
    /*device=*/DeviceUse::Refused,
    /*missingDevice=*/"",
    /*refuses=*/{"--reconnect"},
    /*outputs=*/{},
    /*check=*/nullptr,
    /*run=*/runDemo,
};

}  // namespace mscmouse
