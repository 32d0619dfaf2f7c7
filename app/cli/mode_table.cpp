// SPDX-License-Identifier: MIT
// The table of modes: one row each, defined in the mode's own file.
#include "mode.hpp"

namespace mscmouse {

extern const Mode kDeviceMode;    // device_mode.cpp
extern const Mode kReplayMode;    // replay_mode.cpp
extern const Mode kDemoMode;      // demo_mode.cpp
extern const Mode kDiagnoseMode;  // diagnose_mode.cpp
extern const Mode kUdevRuleMode;  // udev_rule_mode.cpp

const std::vector<const Mode *> &modeTable() {
  static const std::vector<const Mode *> table = {&kDeviceMode, &kReplayMode, &kDemoMode,
                                                  &kDiagnoseMode, &kUdevRuleMode};
  return table;
}

}  // namespace mscmouse
