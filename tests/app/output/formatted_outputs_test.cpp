// SPDX-License-Identifier: MIT
// The text and JSON outputs' lines, byte for byte.
#include <gtest/gtest.h>

#include "json_output.hpp"
#include "mouse_buttons.hpp"
#include "text_output.hpp"

namespace mscmouse {
namespace {

// Other tests and the benchmarks parse these lines.
TEST(FormattedOutputs, JsonLineHasItsMembersInOrder) {
  EXPECT_EQ(formatJsonEvent({8, 5, 0, 0.0183424}), R"({"t":0.018342,"dx":8,"dy":5,"buttons":0})");
  EXPECT_EQ(formatJsonEvent({-254, 254, 7, 1234.5}),
            R"({"t":1234.500000,"dx":-254,"dy":254,"buttons":7})");
}

TEST(FormattedOutputs, TextNamesTheButtonsHeld) {
  const struct {
    std::uint32_t mask;
    const char *names;
  } cases[] = {
      {0, "none"},       {1, "left"},        {2, "right"},        {4, "middle"},
      {3, "left right"}, {5, "left middle"}, {6, "middle right"}, {7, "left middle right"}};
  for (const auto &c : cases) EXPECT_EQ(buttonNames(c.mask), c.names) << c.mask;
  EXPECT_EQ(formatTextEvent({8, -5, 4, 0.5}), "  0.500000  dx   +8  dy   -5  buttons: middle");
  EXPECT_EQ(formatTextEvent({0, 0, 7, 1}),
            "  1.000000  dx   +0  dy   +0  buttons: left middle right");
}

// With --scroll-button a scroll replaces the motion; the lines of plain
// events stay as they were.
TEST(FormattedOutputs, AScrollIsALineOfItsOwn) {
  MouseEvent scroll{0, 0, 1, 2.25};
  scroll.scroll = {-16, 24, 0, 0};
  EXPECT_EQ(formatJsonEvent(scroll), R"({"t":2.250000,"scroll_x":-16,"scroll_y":24,"buttons":1})");
  EXPECT_EQ(formatTextEvent(scroll), "  2.250000  scroll x  -16  y  +24  buttons: left");
}

}  // namespace
}  // namespace mscmouse
