// SPDX-License-Identifier: MIT
// Where decoded pointer events go. Each output (text, JSON lines, an X
// server's pointer, a Linux virtual input device) is one small class behind
// this interface.
#pragma once

#include <cstdint>
#include <string>

#include "failure.hpp"
#include "scroll_emulation.hpp"

namespace mscmouse {

// One decoded packet, as the driver reported it.
struct MouseEvent {
  int dx = 0;                 // rightward
  int dy = 0;                 // downward (the driver's sign)
  std::uint32_t buttons = 0;  // the driver's mask of MSC_BUTTON_* bits held
  double seconds = 0;         // since the program started
  Scroll scroll{};            // with --scroll-button: the scrolling instead of motion
};

// The output cannot be set up; what() names the destination, the reason and
// what to do next. The program exits 1.
class OutputError : public Failure {
 public:
  using Failure::Failure;
};

// An output that worked has gone away (an X server that ended, say). With
// --reconnect the program makes the output again with backoff.
class OutputLost : public OutputError {
 public:
  using OutputError::OutputError;
};

class Output {
 public:
  virtual ~Output() = default;
  // Delivers one event; throws OutputLost when the destination is gone.
  virtual void deliver(const MouseEvent &event) = 0;
  // Releases every button this output holds pressed. Called on every way
  // out (signal, error, end of input, lost device); never throws.
  virtual void releaseAll() noexcept {}
  // A descriptor the event loop watches for the destination going away
  // while the mouse is still, or -1.
  virtual int watchFd() const { return -1; }
  // Called when watchFd() is readable or has hung up; throws OutputLost
  // when the destination is gone.
  virtual void onWatchReady() {}
};

// What the command line chose; each output reads what concerns it.
struct OutputSettings {
  std::string name = "text";  // a row of the output table
  std::string display;        // x11: empty means $DISPLAY
  // --scroll-button: the driver mask of the button that scrolls while held,
  // 0 for none. Outputs that can scroll offer a wheel only then.
  std::uint32_t scrollButton = 0;
};

}  // namespace mscmouse
