// SPDX-License-Identifier: MIT
// The driver's port operations carried out on a SerialLine.
#include "serial_port.hpp"

#include <type_traits>

#include "failure.hpp"
#include "line_messages.hpp"
#include "say.hpp"

namespace mscmouse {

// A baud of 1200 gives the settings text "8N2 1200".
SerialPort::SerialPort(std::string path, int baud)
    : SerialPort(std::move(path), "8N2 " + std::to_string(baud)) {}

SerialPort::SerialPort(std::string path, std::string settings)
    : host_{}, line_(std::move(path), programAudience()), settings_(std::move(settings)) {
  // The capacity counts the terminating zero, so a text of exactly that many characters is refused
  // too and the longest accepted is one less.
  if (settings_.size() >= MSC_SETTINGS_CAPACITY)
    throw Failure(
        settingsTooLongMessage(line_.path(), settings_.size(), MSC_SETTINGS_CAPACITY - 1));
  static_assert(std::is_standard_layout<HostPort>::value, "PortRecord * casts back to HostPort");
  // Static because the record keeps the table's address after the constructor returns; all ports
  // share it.
  static const PortOps ops = {&SerialPort::openPort, &SerialPort::closePort,
                              &SerialPort::controlPort};
  // The record points back into this object, so the object must stay at one address; the deleted
  // copy operations rule out moving as well.
  host_.owner = this;
  host_.record.handle = -1;
  host_.record.deviceRef = line_.path().c_str();
  host_.record.settings = settings_.c_str();
  host_.record.ops = &ops;
}

SerialPort &SerialPort::of(PortRecord *port) { return *reinterpret_cast<HostPort *>(port)->owner; }

// Like the other operations, returns 0 for success and 1 for failure. A failed open leaves the
// handle as it was, and the reason is read through failure().
int SerialPort::openPort(PortRecord *port) {
  SerialPort &self = of(port);
  if (!self.line_.open()) return 1;
  self.host_.record.handle = self.line_.fd();
  return 0;
}

int SerialPort::closePort(PortRecord *port) {
  SerialPort &self = of(port);
  self.line_.close();
  self.host_.record.handle = -1;
  return 0;
}

int SerialPort::controlPort(PortRecord *port, int request, void *argument) {
  SerialPort &self = of(port);
  // Every request on a closed line fails, disabling included.
  if (!self.line_.isOpen()) return 1;
  switch (request) {
    case MSC_REQUEST_SETTINGS: {
      const char *text = static_cast<const char *>(argument);
      // Kept until the next settings request; closing or reopening the port does not clear it.
      self.settingsFailed_ = !self.line_.applySettings(text ? text : "");
      return self.settingsFailed_ ? 1 : 0;
    }
    case MSC_REQUEST_ENABLE:
      // A mouse left dark is said, but the line is read on: it may be
      // powered some other way.
      if (!self.line_.raiseModemLines()) say("%s", self.line_.message().c_str());
      // Bytes that came before the mouse was powered are noise.
      self.line_.flushInput();
      return 0;
    case MSC_REQUEST_DISABLE:
      self.line_.dropModemLines();
      return 0;
    default:
      return 1;
  }
}

// A port already open is left untouched, since closing it here would take the line from the
// driver. The line is used directly, not through openPort, so the record's handle stays -1.
bool SerialPort::probe() {
  if (line_.isOpen()) return true;
  if (!line_.open()) return false;
  line_.close();
  return true;
}

}  // namespace mscmouse
