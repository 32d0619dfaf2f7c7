// SPDX-License-Identifier: MIT
// The port operations the driver calls, carried out by SerialLine.
#include "line_port.hpp"

#include <type_traits>
#include <utility>

namespace mscmouse {

// Lets the driver work a SerialLine through a table of open, close and control functions. Each
// gets only the PortRecord and finds its LinePort through the owner stored beside it. The handle
// is -1 while the port is closed, and control requests fail until the line is open.
LinePort::LinePort(std::string path, int baud)
    : line_(std::move(path), Audience::XModule),
      baud_(baud),
      settings_("8N2 " + std::to_string(baud)) {
  static_assert(std::is_standard_layout<HostPort>::value, "PortRecord * casts back to HostPort");
  static const PortOps ops = {&LinePort::openPort, &LinePort::closePort, &LinePort::controlPort};
  host_.owner = this;
  host_.record.handle = -1;
  host_.record.deviceRef = line_.path().c_str();
  // Points into settings_, so it has to be set again whenever that string changes.
  host_.record.settings = settings_.c_str();
  host_.record.ops = &ops;
}

// The cast is valid only while record is the first member of a standard-layout HostPort.
LinePort &LinePort::of(PortRecord *port) { return *reinterpret_cast<HostPort *>(port)->owner; }

int LinePort::openPort(PortRecord *port) {
  LinePort &self = of(port);
  // Opening an open port succeeds and leaves failure_ as it was.
  if (self.host_.record.handle != -1) return 0;
  if (!self.line_.open()) {
    self.failure_ = self.line_.message();
    return 1;
  }
  self.failure_.clear();
  self.host_.record.handle = self.line_.fd();
  return 0;
}

int LinePort::closePort(PortRecord *port) {
  LinePort &self = of(port);
  self.line_.close();
  self.host_.record.handle = -1;
  return 0;
}

int LinePort::controlPort(PortRecord *port, int request, void *argument) {
  LinePort &self = of(port);
  SerialLine &line = self.line_;
  if (!line.isOpen()) return 1;
  bool done = true;
  switch (request) {
    case MSC_REQUEST_SETTINGS:
      // "8N2 1200": the driver's framing, the host's baud.
      done = line.applySettings(argument ? static_cast<const char *>(argument) : "");
      break;
    case MSC_REQUEST_ENABLE:
      done = line.raiseModemLines();
      // Bytes that came before the mouse was powered are noise.
      line.flushInput();
      break;
    case MSC_REQUEST_DISABLE:
      line.dropModemLines();
      break;
    default:
      return 1;
  }
  // An earlier reason is kept, so a later failure cannot hide it.
  if (!done && self.failure_.empty()) self.failure_ = line.message();
  return done ? 0 : 1;
}

}  // namespace mscmouse
