// SPDX-License-Identifier: MIT
// The states of button scrolling: idle, the button held within the dead
// zone, and scrolling until it is released.
#include "scroll_emulation.hpp"

#include <cstdlib>

namespace mscmouse {
namespace {

// Whole clicks in rest, taken out of it; the remainder waits for more.
int takeClicks(int &rest) {
  const int clicks = rest / kScrollUnitsPerClick;
  rest -= clicks * kScrollUnitsPerClick;
  return clicks;
}

}  // namespace

void ScrollEmulation::setButton(std::uint32_t button) {
  if (button == button_) return;
  button_ = button;
  state_ = State::Idle;
}

void ScrollEmulation::reset() {
  state_ = State::Idle;
  before_ = 0;
}

void ScrollEmulation::scroll(PointerStep &step, int dx, int dy) {
  restX_ += dx * kScrollUnitsPerCount;
  restY_ += dy * kScrollUnitsPerCount;
  step.scroll.x = dx * kScrollUnitsPerCount;
  step.scroll.y = dy * kScrollUnitsPerCount;
  step.scroll.clicksX = takeClicks(restX_);
  step.scroll.clicksY = takeClicks(restY_);
}

PointerSteps ScrollEmulation::take(int dx, int dy, std::uint32_t buttons) {
  PointerSteps steps;
  const bool pressed = (buttons & button_) && !(before_ & button_);
  const bool released = !(buttons & button_) && (before_ & button_);
  before_ = buttons;
  PointerStep step;
  step.buttons = buttons & ~button_;
  if (button_ == 0 || (state_ == State::Idle && !pressed)) {
    // Off, or a hold that began before the button became the scroll button.
    step.dx = dx;
    step.dy = dy;
    step.buttons = buttons;
    steps.add(step);
    return steps;
  }
  if (state_ == State::Idle) {
    state_ = State::Held;
    heldX_ = heldY_ = 0;
    restX_ = restY_ = 0;
  }
  if (state_ == State::Held) {
    heldX_ += dx;
    heldY_ += dy;
    if (std::abs(heldX_) > kScrollDeadZone || std::abs(heldY_) > kScrollDeadZone) {
      state_ = State::Scrolling;
    } else if (released) {
      // Never moved beyond the dead zone: the click it always was.
      state_ = State::Idle;
      PointerStep press = step;
      press.buttons |= button_;
      steps.add(press);
      steps.add(step);
      return steps;
    }
  }
  if (state_ == State::Scrolling) {
    scroll(step, dx, dy);
    if (released) state_ = State::Idle;
  }
  steps.add(step);
  return steps;
}

}  // namespace mscmouse
