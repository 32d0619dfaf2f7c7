// SPDX-License-Identifier: MIT
// Plays a mouse that sends at its own rate into a pseudo-terminal: each
// tick, the frames the mouse has sent by then go through the line model at
// the rate the reader has set on the line now, which can change mid-stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "line_model.hpp"
#include "paced_writer.hpp"

namespace mscmouse::sim {

struct ModelledMouse {
  FrameFormat frame = kMouseSystemsFrame;
  int baud = 1200;                     // the mouse's own rate
  std::vector<std::uint8_t> greeting;  // sent once first ("M" for a Microsoft mouse)
};

// Sends greeting and then bytes repeat times (0: until stopped) into the
// pty master fd, back to back at the mouse's rate. Returns as writePaced.
WriteEnd playModelled(int fd, const std::vector<std::uint8_t> &bytes, const ModelledMouse &mouse,
                      int repeat, const std::atomic<bool> &stop);

}  // namespace mscmouse::sim
