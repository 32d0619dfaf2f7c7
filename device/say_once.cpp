// SPDX-License-Identifier: MIT
// Remembers the last line said, so that a repeat is left out.
#include "say_once.hpp"

namespace mscmouse {

bool SayOnce::fresh(const std::string &text) {
  if (text == last_) return false;
  last_ = text;
  return true;
}

}  // namespace mscmouse
