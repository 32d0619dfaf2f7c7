// SPDX-License-Identifier: MIT
// A line said once: a line that stays missing or busy is reported once, and
// again only when the reason changes.
#pragma once

#include <string>

namespace mscmouse {

class SayOnce {
 public:
  // True, remembering text, when text is not what was said last.
  bool fresh(const std::string &text);
  // The next line is said whatever it is: the episode it belonged to ended.
  void forget() { last_.clear(); }

 private:
  std::string last_;
};

}  // namespace mscmouse
