// SPDX-License-Identifier: MIT
// The port's settings text ("8N2 1200": data bits, parity, stop bits, then a
// blank and the baud rate) and the termios that carries it out.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

#include "line_rate.hpp"

namespace mscmouse {

struct LineSettings {
  int dataBits = 8;
  char parity = 'N';  // N, E or O
  int stopBits = 2;
  std::optional<int> baud;  // unset: keep the line's current speed
};

// Throws std::invalid_argument saying what is wrong with the text.
LineSettings parseLineSettings(const std::string &text);
std::string formatLineSettings(const LineSettings &settings);

// Raw mode (no echo, no line editing, no translation, receiver on, modem
// status ignored) with the settings' framing and speed.
void applyLineSettings(termios &line, const LineSettings &settings);
// What a termios holds, in the settings text's own terms.
LineSettings lineSettingsOf(const termios &line);

}  // namespace mscmouse
