// SPDX-License-Identifier: MIT
// The scripted motions the simulated mouse plays.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "packet_encoder.hpp"

namespace mscmouse::sim {

enum class Script { Tour, Circle, Square, Clicks, Drag, Random };

// Tour plays circle, square, clicks and drag in turn.
std::vector<Step> makeScript(Script script, unsigned seed = 1);

const char *scriptName(Script script);
std::optional<Script> parseScript(const std::string &name);
// Every script's name, in the table's order, for the option's check and
// its help.
std::vector<std::string> scriptNames();

}  // namespace mscmouse::sim
