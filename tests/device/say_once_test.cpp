// SPDX-License-Identifier: MIT
// A line said once per reason and again after the episode ends.
#include "say_once.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mscmouse {
namespace {

// Feeds the tries in order to one SayOnce and keeps the texts that fresh() lets through. One
// instance serves the whole list, because each answer depends on the tries before it.
std::vector<std::string> said(const std::vector<std::string> &tries) {
  SayOnce once;
  std::vector<std::string> out;
  for (const std::string &text : tries) {
    // The marker ends an episode: it calls forget() and adds nothing to the result, so the same
    // reason on both sides of it comes out twice.
    if (text == "<forget>")
      once.forget();
    else if (once.fresh(text))
      out.push_back(text);
  }
  return out;
}

TEST(SayOnce, RepeatsAreLeftOutUntilTheReasonChangesOrIsForgotten) {
  const struct {
    const char *name;
    std::vector<std::string> tries;
    std::vector<std::string> said;
  } cases[] = {
      {"the same reason every second", {"missing", "missing", "missing"}, {"missing"}},
      {"a new reason is said", {"missing", "busy", "busy"}, {"missing", "busy"}},
      {"an old reason after another is said again",
       {"missing", "busy", "missing"},
       {"missing", "busy", "missing"}},
      {"after the episode ends", {"missing", "<forget>", "missing"}, {"missing", "missing"}},
  };
  for (const auto &c : cases) EXPECT_EQ(said(c.tries), c.said) << c.name;
}

}  // namespace
}  // namespace mscmouse
