// SPDX-License-Identifier: MIT
// Button scrolling: packets in, the pointer steps a host sends out, for
// clicks, scrolls, the dead zone and the other buttons.
#include "scroll_emulation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mscdriver.h"

namespace mscmouse {
namespace {

// The expected texts show these masks as numbers: left 1, middle 4, right 2, so left and right
// together read 3.
constexpr std::uint32_t L = MSC_BUTTON_LEFT;
constexpr std::uint32_t M = MSC_BUTTON_MIDDLE;
constexpr std::uint32_t R = MSC_BUTTON_RIGHT;

// The buttons are the whole mask held at that packet, not a change, so a release is a packet whose
// mask lacks the bit. Negative dy is upward.
struct Packet {
  int dx, dy;
  std::uint32_t buttons;
};

// A step written out as "dx dy / scroll x y (clicks cx cy) / buttons".
std::string show(const PointerStep &s) {
  return std::to_string(s.dx) + " " + std::to_string(s.dy) + " / " + std::to_string(s.scroll.x) +
         " " + std::to_string(s.scroll.y) + " (" + std::to_string(s.scroll.clicksX) + " " +
         std::to_string(s.scroll.clicksY) + ") / " + std::to_string(s.buttons);
}

struct ScrollCase {
  const char *name;
  // 0 turns button scrolling off, and packets then pass through unchanged.
  std::uint32_t scrollButton;
  std::vector<Packet> packets;
  std::vector<std::string> steps;  // every step of every packet, in order
};

TEST(ScrollEmulation, PacketsGiveTheirSteps) {
  // Each count scrolls 8 units and 120 units make a click, with the remainder kept during a hold:
  // -10, -10, -15 give -80, -80, -120 units; the second reaches -160, one click with -40 left, and
  // the third makes -160 again. A net 3 and 2 counts stays in the dead zone, while 4 on one axis
  // scrolls.
  const ScrollCase cases[] = {
      {"off: everything as it came",
       0,
       {{5, -3, 0}, {0, 0, M}, {20, 0, M}, {0, 0, 0}},
       {"5 -3 / 0 0 (0 0) / 0", "0 0 / 0 0 (0 0) / 4", "20 0 / 0 0 (0 0) / 4",
        "0 0 / 0 0 (0 0) / 0"}},
      {"motion with the button up moves the pointer", M, {{5, -3, 0}}, {"5 -3 / 0 0 (0 0) / 0"}},
      {"press and release without moving: the click, at release",
       M,
       {{0, 0, M}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 0", "0 0 / 0 0 (0 0) / 4", "0 0 / 0 0 (0 0) / 0"}},
      {"a shake within the dead zone is still a click",
       M,
       {{0, 0, M}, {2, -1, M}, {1, 3, M}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 0", "0 0 / 0 0 (0 0) / 0", "0 0 / 0 0 (0 0) / 0", "0 0 / 0 0 (0 0) / 4",
        "0 0 / 0 0 (0 0) / 0"}},
      {"beyond the dead zone it scrolls, in proportion, and no click follows",
       M,
       {{0, 0, M}, {0, 4, M}, {3, 6, M}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 0", "0 0 / 0 32 (0 0) / 0", "0 0 / 24 48 (0 0) / 0",
        "0 0 / 0 0 (0 0) / 0"}},
      {"fifteen counts make a wheel click, the rest waits for more",
       M,
       {{0, 0, M}, {-10, 0, M}, {-10, 0, M}, {-15, 0, M}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 0", "0 0 / -80 0 (0 0) / 0", "0 0 / -80 0 (-1 0) / 0",
        "0 0 / -120 0 (-1 0) / 0", "0 0 / 0 0 (0 0) / 0"}},
      {"upward scrolls up",
       R,
       {{0, -20, R}, {0, 0, 0}},
       {"0 0 / 0 -160 (0 -1) / 0", "0 0 / 0 0 (0 0) / 0"}},
      {"the remainder of one scroll does not carry into the next",
       M,
       {{0, 10, M}, {0, 0, 0}, {0, 10, M}, {0, 0, 0}},
       {"0 0 / 0 80 (0 0) / 0", "0 0 / 0 0 (0 0) / 0", "0 0 / 0 80 (0 0) / 0",
        "0 0 / 0 0 (0 0) / 0"}},
      {"other buttons pass while scrolling",
       M,
       {{0, 0, M}, {0, 8, M | L}, {0, 0, M}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 0", "0 0 / 0 64 (0 0) / 1", "0 0 / 0 0 (0 0) / 0",
        "0 0 / 0 0 (0 0) / 0"}},
      {"the click keeps the other buttons as they are",
       L,
       {{0, 0, L | R}, {0, 0, R}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 2", "0 0 / 0 0 (0 0) / 3", "0 0 / 0 0 (0 0) / 2",
        "0 0 / 0 0 (0 0) / 0"}},
      {"another button's drag is untouched",
       M,
       {{0, 0, L}, {6, 2, L}, {0, 0, 0}},
       {"0 0 / 0 0 (0 0) / 1", "6 2 / 0 0 (0 0) / 1", "0 0 / 0 0 (0 0) / 0"}},
  };
  for (const ScrollCase &c : cases) {
    // A new emulation for each case keeps a held button or a scroll remainder from leaking into
    // the next one.
    ScrollEmulation emulation(c.scrollButton);
    std::vector<std::string> steps;
    // A packet can give more than one step: releasing the scroll button without scrolling gives
    // the withheld press and then the release. The steps are therefore joined into one list, which
    // can be longer than the packets.
    for (const Packet &p : c.packets)
      for (const PointerStep &step : emulation.take(p.dx, p.dy, p.buttons))
        steps.push_back(show(step));
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

// The middle press is withheld at first. Once the scroll button is changed, the hold shows as a
// plain middle drag: 4 counts move the pointer with mask 4, and the release gives one step, with
// no click added.
TEST(ScrollEmulation, ChangingTheButtonWhileHeldEndsTheHoldAsAnOrdinaryOne) {
  ScrollEmulation emulation(M);
  emulation.take(0, 0, M);
  emulation.setButton(R);
  std::vector<std::string> steps;
  for (const Packet &p : std::vector<Packet>{{4, 0, M}, {0, 0, 0}})
    for (const PointerStep &step : emulation.take(p.dx, p.dy, p.buttons))
      steps.push_back(show(step));
  EXPECT_EQ(steps, (std::vector<std::string>{"4 0 / 0 0 (0 0) / 4", "0 0 / 0 0 (0 0) / 0"}));
}

TEST(ScrollEmulation, AResetForgetsAHeldButton) {
  ScrollEmulation emulation(M);
  // 8 counts pass the dead zone, so this hold is already scrolling and its release would give no
  // click. The two steps at the end thus show that reset() dropped that state.
  emulation.take(0, 8, M);
  emulation.reset();
  // After a new line, the first packet holding the button is a new press.
  const PointerSteps steps = emulation.take(0, 0, M);
  // This must stop the test on failure, since the next line reads steps[0].
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(show(steps[0]), "0 0 / 0 0 (0 0) / 0");
  const PointerSteps release = emulation.take(0, 0, 0);
  EXPECT_EQ(release.size(), 2u) << "a click after the reset";
}

}  // namespace
}  // namespace mscmouse
