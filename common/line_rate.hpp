// SPDX-License-Identifier: MIT
// The serial line's rates as every part sees them (the line itself, the
// program, the module, the simulated mouse): the rates a mouse port is set
// to, and how long bytes take at a rate.
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <string>

namespace mscmouse {

// A start bit, 8 data bits and 2 stop bits make 11 bit times per byte.
constexpr int kBitsPerByte = 11;

constexpr double lineSeconds(std::size_t bytes, int baud) {
  return static_cast<double>(bytes) * kBitsPerByte / baud;
}

struct BaudRate {
  int baud;
  speed_t speed;  // the termios constant for it
};

// The rates offered, lowest first; Mouse Systems mice send at 1200.
inline constexpr BaudRate kBaudRates[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

inline std::optional<speed_t> speedForBaud(int baud) {
  for (const BaudRate &rate : kBaudRates)
    if (rate.baud == baud) return rate.speed;
  return std::nullopt;
}

inline std::optional<int> baudForSpeed(speed_t speed) {
  for (const BaudRate &rate : kBaudRates)
    if (rate.speed == speed) return rate.baud;
  return std::nullopt;
}

// "300, 600, ..., 115200", for messages.
inline std::string supportedBauds() {
  std::string text;
  for (const BaudRate &rate : kBaudRates) {
    if (!text.empty()) text += ", ";
    text += std::to_string(rate.baud);
  }
  return text;
}

}  // namespace mscmouse
