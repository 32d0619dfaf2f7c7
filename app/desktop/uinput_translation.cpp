#include "uinput_translation.hpp"

#include <linux/input-event-codes.h>

#include "msc_pointer_event.h"

namespace mscmouse {
namespace {

struct ButtonCode {
  std::uint32_t mask;
  unsigned int code;
};

// The driver's mask has right at 2 and middle at 4; the kernel's codes are
// named, so the pairing is spelled out once here.
constexpr ButtonCode kButtons[] = {
    {MSC_BUTTON_LEFT, BTN_LEFT},
    {MSC_BUTTON_MIDDLE, BTN_MIDDLE},
    {MSC_BUTTON_RIGHT, BTN_RIGHT},
};

void appendKeyChanges(std::vector<InputEvent> &events, std::uint32_t before, std::uint32_t after) {
  for (const ButtonCode &button : kButtons) {
    const bool was = (before & button.mask) != 0;
    const bool is = (after & button.mask) != 0;
    if (was != is) events.push_back({EV_KEY, button.code, is ? 1 : 0});
  }
}

}  // namespace

std::vector<InputEvent> translateToInput(const MouseEvent &event, std::uint32_t heldBefore) {
  std::vector<InputEvent> events;
  // The kernel drops a zero relative value anyway; leaving it out keeps the
  // frame to what really changed.
  if (event.dx != 0) events.push_back({EV_REL, REL_X, event.dx});
  if (event.dy != 0) events.push_back({EV_REL, REL_Y, event.dy});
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
