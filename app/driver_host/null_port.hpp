// SPDX-License-Identifier: MIT
// A port with nothing behind it, for bytes that come from elsewhere (a
// capture file): open always works and the control requests do nothing.
#pragma once

#include <string>

#include "msc_host.h"

namespace mscmouse {

class NullPort {
 public:
  explicit NullPort(std::string name);
  NullPort(const NullPort &) = delete;
  NullPort &operator=(const NullPort &) = delete;

  PortRecord *record() { return &record_; }

 private:
  std::string name_;
  PortRecord record_;
};

}  // namespace mscmouse
