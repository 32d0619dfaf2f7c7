// How long bytes take on a serial line: a start bit, 8 data bits and 2 stop
// bits make 11 bit times per byte.
#pragma once

#include <cstddef>

namespace mscmouse::sim {

constexpr int kBitsPerByte = 11;

constexpr double lineSeconds(std::size_t bytes, int baud) {
  return static_cast<double>(bytes) * kBitsPerByte / baud;
}

}  // namespace mscmouse::sim

namespace mscmouse::sim {

// The rates a serial mouse port is set to; Mouse Systems mice send at 1200.
constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace mscmouse::sim
