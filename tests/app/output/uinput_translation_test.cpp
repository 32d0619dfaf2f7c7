// SPDX-License-Identifier: MIT
// The pure translation from a decoded packet to the input events of the
// virtual mouse.
#include "uinput_translation.hpp"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <ostream>
#include <string>
#include <vector>

namespace mscmouse {

// Failure messages show events by name, so a swapped button reads at once.
void PrintTo(const InputEvent &event, std::ostream *out) {
  // Type and code are compared together because codes repeat across types: REL_X and SYN_REPORT
  // are both code 0, so the code alone would give the wrong name.
  auto name = [](unsigned int type, unsigned int code) -> std::string {
    if (type == EV_SYN && code == SYN_REPORT) return "SYN_REPORT";
    if (type == EV_REL && code == REL_X) return "REL_X";
    if (type == EV_REL && code == REL_Y) return "REL_Y";
    if (type == EV_REL && code == REL_WHEEL) return "REL_WHEEL";
    if (type == EV_REL && code == REL_WHEEL_HI_RES) return "REL_WHEEL_HI_RES";
    if (type == EV_REL && code == REL_HWHEEL) return "REL_HWHEEL";
    if (type == EV_REL && code == REL_HWHEEL_HI_RES) return "REL_HWHEEL_HI_RES";
    if (type == EV_KEY && code == BTN_LEFT) return "BTN_LEFT";
    if (type == EV_KEY && code == BTN_MIDDLE) return "BTN_MIDDLE";
    if (type == EV_KEY && code == BTN_RIGHT) return "BTN_RIGHT";
    // An event not listed above still prints its numbers, so a stray one, say type 4 code 4, can
    // be told apart in a failure message.
    return "type " + std::to_string(type) + " code " + std::to_string(code);
  };
  *out << name(event.type, event.code) << "=" << event.value;
}

namespace {

// Ends each expected frame. The vectors are compared whole and in order, so a missing, doubled or
// early SYN_REPORT fails the row.
constexpr InputEvent kSyn{EV_SYN, SYN_REPORT, 0};
// Movement keeps the packet's sign on both axes: dx -3 and dy -7, left and up, are expected as
// REL_X -3 and REL_Y -7.
constexpr InputEvent relX(int value) { return {EV_REL, REL_X, value}; }
constexpr InputEvent relY(int value) { return {EV_REL, REL_Y, value}; }
// The value is the button's new state: 1 for a press, 0 for a release.
constexpr InputEvent key(unsigned int code, int value) { return {EV_KEY, code, value}; }

// One packet and the buttons held before it. The earlier mask is an argument of the translation,
// so a row stands alone and their order does not matter.
struct Case {
  const char *name;
  MouseEvent event;
  std::uint32_t heldBefore;
  std::vector<InputEvent> expected;
};

// A frame runs REL_X, REL_Y, keys, SYN_REPORT, and an axis that did not move is left out. Keys
// come from comparing heldBefore with the packet's mask: from 1 to 2 both bits differ, so left is
// released and right pressed in the same frame.
TEST(UinputTranslation, NamedPackets) {
  // Driver mask: 1 left, 2 right, 4 middle.
  const Case cases[] = {
      {"motion only", {8, 5, 0, 0}, 0, {relX(8), relY(5), kSyn}},
      {"upward and leftward", {-3, -7, 0, 0}, 0, {relX(-3), relY(-7), kSyn}},
      {"largest movement a packet holds", {-254, 254, 0, 0}, 0, {relX(-254), relY(254), kSyn}},
      {"vertical only: no REL_X", {0, 4, 0, 0}, 0, {relY(4), kSyn}},
      {"still, nothing changed: a bare frame", {0, 0, 0, 0}, 0, {kSyn}},
      {"still, button held: no repeat", {0, 0, 1, 0}, 1, {kSyn}},
      {"press left", {0, 0, 1, 0}, 0, {key(BTN_LEFT, 1), kSyn}},
      {"mask 2 is right", {0, 0, 2, 0}, 0, {key(BTN_RIGHT, 1), kSyn}},
      {"mask 4 is middle", {0, 0, 4, 0}, 0, {key(BTN_MIDDLE, 1), kSyn}},
      {"drag: motion while left held", {5, -2, 1, 0}, 1, {relX(5), relY(-2), kSyn}},
      {"motion and press in one packet",
       {1, 1, 1, 0},
       0,
       {relX(1), relY(1), key(BTN_LEFT, 1), kSyn}},
      {"release left", {0, 0, 0, 0}, 1, {key(BTN_LEFT, 0), kSyn}},
      {"left to right in one packet", {0, 0, 2, 0}, 1, {key(BTN_LEFT, 0), key(BTN_RIGHT, 1), kSyn}},
      {"all three at once",
       {0, 0, 7, 0},
       0,
       {key(BTN_LEFT, 1), key(BTN_MIDDLE, 1), key(BTN_RIGHT, 1), kSyn}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(translateToInput(c.event, c.heldBefore), c.expected) << c.name;
  }
}

// Button changes between masks, written out: one key event per changed
// button with its new state, left, middle, right, then one SYN_REPORT.
TEST(UinputTranslation, KeyEventsExactlyForChangedButtons) {
  // Driver mask: 1 left, 2 right, 4 middle.
  const struct {
    // Masks before and after. From 3 to 5 the bits that differ are 3 ^ 5 = 6: middle (4) is now
    // set and right (2) cleared, while left is in both and gives no event. Middle still comes
    // before right, although its mask bit is the higher one.
    std::uint32_t before;
    std::uint32_t after;
    std::vector<InputEvent> expected;
  } cases[] = {
      {0, 0, {kSyn}},
      {7, 7, {kSyn}},
      {5, 5, {kSyn}},
      {0, 7, {key(BTN_LEFT, 1), key(BTN_MIDDLE, 1), key(BTN_RIGHT, 1), kSyn}},
      {7, 0, {key(BTN_LEFT, 0), key(BTN_MIDDLE, 0), key(BTN_RIGHT, 0), kSyn}},
      {3, 5, {key(BTN_MIDDLE, 1), key(BTN_RIGHT, 0), kSyn}},
      {6, 3, {key(BTN_LEFT, 1), key(BTN_MIDDLE, 0), kSyn}},
      {5, 2, {key(BTN_LEFT, 0), key(BTN_MIDDLE, 0), key(BTN_RIGHT, 1), kSyn}},
      {2, 7, {key(BTN_LEFT, 1), key(BTN_MIDDLE, 1), kSyn}},
      {4, 1, {key(BTN_LEFT, 1), key(BTN_MIDDLE, 0), kSyn}},
      {1, 6, {key(BTN_LEFT, 0), key(BTN_MIDDLE, 1), key(BTN_RIGHT, 1), kSyn}},
      {6, 4, {key(BTN_RIGHT, 0), kSyn}},
  };
  for (const auto &c : cases) {
    // The new mask travels inside the event and the old one is the second argument; swapping them
    // would turn presses into releases. Zero motion leaves only key events and the SYN_REPORT.
    EXPECT_EQ(translateToInput({0, 0, c.after, 0}, c.before), c.expected)
        << "held before " << c.before << ", now " << c.after;
  }
}

// Builds a packet without motion and sets its scroll afterwards. Going by the rows below, the four
// Scroll values are horizontal units, vertical units, horizontal clicks and vertical clicks.
MouseEvent scrolled(Scroll scroll, std::uint32_t buttons = 0) {
  MouseEvent event{0, 0, buttons, 0};
  event.scroll = scroll;
  return event;
}

// The wheel's value counts upwards and away, the horizontal one rightwards;
// the whole clicks come in the same frame as the units they complete.
TEST(UinputTranslation, ScrollingIsTheWheels) {
  // One click down. A positive vertical scroll means down, so it is negated for the wheel; the
  // horizontal value keeps its sign.
  const InputEvent wheel{EV_REL, REL_WHEEL, -1};
  // The click count is taken as given, not worked out from this packet's units: 80 units come with
  // 1 click here, and 16 units with 1 click in the sideways row. Clicks precede their
  // high-resolution units, vertical precedes horizontal, and keys follow both.
  const Case cases[] = {
      {"down, within a click", scrolled({0, 40, 0, 0}), 0, {{EV_REL, REL_WHEEL_HI_RES, -40}, kSyn}},
      {"down, a click completed",
       scrolled({0, 80, 0, 1}),
       0,
       {wheel, {EV_REL, REL_WHEEL_HI_RES, -80}, kSyn}},
      {"up two clicks",
       scrolled({0, -240, 0, -2}),
       0,
       {{EV_REL, REL_WHEEL, 2}, {EV_REL, REL_WHEEL_HI_RES, 240}, kSyn}},
      {"right and down",
       scrolled({16, 8, 1, 0}),
       0,
       {{EV_REL, REL_WHEEL_HI_RES, -8},
        {EV_REL, REL_HWHEEL, 1},
        {EV_REL, REL_HWHEEL_HI_RES, 16},
        kSyn}},
      {"a button let go while scrolling",
       scrolled({0, 8, 0, 0}, 0),
       1,
       {{EV_REL, REL_WHEEL_HI_RES, -8}, key(BTN_LEFT, 0), kSyn}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(translateToInput(c.event, c.heldBefore), c.expected) << c.name;
}

// With nothing held the result is empty, without even a SYN_REPORT, unlike translateToInput, which
// gives a bare frame when nothing changed. Otherwise each held button gets a release in the order
// left, middle, right, then one SYN_REPORT closes the frame.
TEST(UinputTranslation, ReleaseAllLetsGoOfWhatIsHeld) {
  EXPECT_TRUE(releaseInput(0).empty()) << "nothing held: nothing to write";
  EXPECT_EQ(releaseInput(2), (std::vector<InputEvent>{key(BTN_RIGHT, 0), kSyn}));
  EXPECT_EQ(releaseInput(7), (std::vector<InputEvent>{key(BTN_LEFT, 0), key(BTN_MIDDLE, 0),
                                                      key(BTN_RIGHT, 0), kSyn}));
}

}  // namespace
}  // namespace mscmouse
