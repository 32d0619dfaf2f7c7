// SPDX-License-Identifier: MIT
// The port with nothing behind it, used when the bytes come from a capture.
#include "null_port.hpp"

#include <utility>

namespace mscmouse {
namespace {

int openNull(PortRecord *port) {
  port->handle = 0;
  return 0;
}

int closeNull(PortRecord *port) {
  port->handle = -1;
  return 0;
}

int controlNull(PortRecord *, int, void *) { return 0; }

const PortOps kNullOps = {openNull, closeNull, controlNull};

}  // namespace

NullPort::NullPort(std::string name)
    : name_(std::move(name)), record_{-1, name_.c_str(), "8N2", &kNullOps} {}

}  // namespace mscmouse
