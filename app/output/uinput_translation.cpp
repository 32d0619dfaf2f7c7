// SPDX-License-Identifier: MIT
// Translates a pointer event into the input events of a virtual mouse.
#include "uinput_translation.hpp"

#include <linux/input-event-codes.h>

#include "button_changes.hpp"

namespace mscmouse {
namespace {

// Indexed by Button.
constexpr unsigned int kKeyCodes[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};

void appendKeyChanges(std::vector<InputEvent> &events, std::uint32_t before, std::uint32_t after) {
  forEachButtonChange(before, after, [&events](Button button, bool pressed) {
    events.push_back({EV_KEY, kKeyCodes[static_cast<int>(button)], pressed ? 1 : 0});
  });
}

}  // namespace

std::vector<InputEvent> translateToInput(const MouseEvent &event, std::uint32_t heldBefore) {
  std::vector<InputEvent> events;
  // The kernel drops a zero relative value anyway; leaving it out keeps the
  // frame to what really changed.
  if (event.dx != 0) events.push_back({EV_REL, REL_X, event.dx});
  if (event.dy != 0) events.push_back({EV_REL, REL_Y, event.dy});
  // The wheel counts upwards, the scroll downwards as the pointer does.
  const Scroll &scroll = event.scroll;
  if (scroll.clicksY != 0) events.push_back({EV_REL, REL_WHEEL, -scroll.clicksY});
  if (scroll.y != 0) events.push_back({EV_REL, REL_WHEEL_HI_RES, -scroll.y});
  if (scroll.clicksX != 0) events.push_back({EV_REL, REL_HWHEEL, scroll.clicksX});
  if (scroll.x != 0) events.push_back({EV_REL, REL_HWHEEL_HI_RES, scroll.x});
  appendKeyChanges(events, heldBefore, event.buttons);
  events.push_back({EV_SYN, SYN_REPORT, 0});
  return events;
}

std::vector<InputEvent> releaseInput(std::uint32_t held) {
  std::vector<InputEvent> events;
  appendKeyChanges(events, held, 0);
  if (!events.empty()) events.push_back({EV_SYN, SYN_REPORT, 0});
  return events;
}

}  // namespace mscmouse
