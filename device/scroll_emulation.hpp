// SPDX-License-Identifier: MIT
// Button scrolling for a mouse without a wheel: while the scroll button is
// held, motion scrolls instead of moving the pointer; pressed and released
// without moving, the button clicks as it always did. Pure: packets in,
// pointer steps out, the same for the program and the X module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mscmouse {

// Scrolling is counted as the kernel's high-resolution wheel counts it.
inline constexpr int kScrollUnitsPerClick = 120;
// Scroll units per count of motion: 15 counts, about 2 mm on a 200 cpi
// mouse, make one wheel click.
inline constexpr int kScrollUnitsPerCount = 8;
// Motion while the button is held that stays within this many counts on
// each axis is a shaky click, not a scroll.
inline constexpr int kScrollDeadZone = 3;

struct Scroll {
  int x = 0;        // rightward, in kScrollUnitsPerClick units
  int y = 0;        // downward, as the pointer's dy
  int clicksX = 0;  // whole wheel clicks that x completes, for hosts that
  int clicksY = 0;  // can only send clicks (X buttons 4 to 7)
  bool any() const { return x != 0 || y != 0; }
};

// What a host sends for one step: motion, scrolling and the buttons held
// after it (a driver mask of MSC_BUTTON_* bits).
struct PointerStep {
  int dx = 0;
  int dy = 0;
  Scroll scroll;
  std::uint32_t buttons = 0;
};

// One packet gives one step, or two when a click is let through: the
// scroll button pressed, then released.
class PointerSteps {
 public:
  void add(const PointerStep &step) { steps_[count_++] = step; }
  const PointerStep *begin() const { return steps_.data(); }
  const PointerStep *end() const { return steps_.data() + count_; }
  std::size_t size() const { return count_; }
  const PointerStep &operator[](std::size_t i) const { return steps_[i]; }

 private:
  std::array<PointerStep, 2> steps_{};
  std::size_t count_ = 0;
};

class ScrollEmulation {
 public:
  // button: the driver mask of the scroll button, 0 for none (off).
  explicit ScrollEmulation(std::uint32_t button = 0) : button_(button) {}

  // A change while the old button is held lets that hold end as an
  // ordinary button's would.
  void setButton(std::uint32_t button);
  std::uint32_t button() const { return button_; }

  // The steps for one packet: its motion and the driver mask it reports.
  PointerSteps take(int dx, int dy, std::uint32_t buttons);

  // The line went away: what was held is gone.
  void reset();

 private:
  enum class State { Idle, Held, Scrolling };

  void scroll(PointerStep &step, int dx, int dy);

  std::uint32_t button_;
  State state_ = State::Idle;
  std::uint32_t before_ = 0;   // the mask of the previous packet
  int heldX_ = 0, heldY_ = 0;  // motion since the press, while within the dead zone
  int restX_ = 0, restY_ = 0;  // scroll units not yet a whole click
};

}  // namespace mscmouse
