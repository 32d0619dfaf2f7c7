// SPDX-License-Identifier: MIT
// Which buttons changed between two of the driver's masks, in the order the
// outputs and the X module press and release them.
#include "button_changes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mscmouse {
namespace {

std::string changes(std::uint32_t before, std::uint32_t after) {
  std::string said;
  forEachButtonChange(before, after, [&said](Button button, bool pressed) {
    static const char *const kNames[] = {"left", "middle", "right"};
    if (!said.empty()) said += ' ';
    said += std::string(pressed ? "+" : "-") + kNames[static_cast<int>(button)];
  });
  return said;
}

// Masks: left 1, right 2, middle 4.
const struct {
  const char *name;
  std::uint32_t before;
  std::uint32_t after;
  const char *changes;
} kCases[] = {
    {"nothing held, nothing pressed", 0, 0, ""},
    {"the same buttons held", 5, 5, ""},
    {"left pressed", 0, 1, "+left"},
    {"right released", 2, 0, "-right"},
    {"middle pressed while left stays", 1, 5, "+middle"},
    {"all three pressed at once, left first", 0, 7, "+left +middle +right"},
    {"all three released at once", 7, 0, "-left -middle -right"},
    {"left for right", 1, 2, "-left +right"},
    {"bits the table has no button for", 8, 0, ""},
};

TEST(ButtonChanges, NameEachChangedButtonInLeftMiddleRightOrder) {
  for (const auto &c : kCases)
    EXPECT_EQ(changes(c.before, c.after), c.changes)
        << c.name << ": " << c.before << " -> " << c.after;
}

}  // namespace
}  // namespace mscmouse
