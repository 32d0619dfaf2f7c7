// SPDX-License-Identifier: MIT
// The port operations the driver calls, carried out by SerialLine.
#include "line_port.hpp"

#include <stdexcept>
#include <type_traits>
#include <utility>

#include "line_messages.hpp"

namespace mscmouse {

LinePort::LinePort(std::string path, std::string settings, RefusedModemLines refused,
                   Audience audience, HolderNaming naming)
    : line_(std::move(path), audience, naming), refused_(refused) {
  // Runs before the record is handed out, so a text that is too long throws from the constructor.
  setSettings(std::move(settings));
  static_assert(std::is_standard_layout<HostPort>::value, "PortRecord * casts back to HostPort");
  static const PortOps ops = {&LinePort::openPort, &LinePort::closePort, &LinePort::controlPort};
  host_.owner = this;
  host_.record.handle = -1;
  host_.record.deviceRef = line_.path().c_str();
  host_.record.ops = &ops;
}

void LinePort::setSettings(std::string settings) {
  // Checked before the move, so a refused text leaves the earlier settings in place.
  if (settings.size() >= MSC_SETTINGS_CAPACITY)
    throw std::length_error(
        settingsTooLongMessage(line_.path(), settings.size(), MSC_SETTINGS_CAPACITY - 1));
  settings_ = std::move(settings);
  // Moving the string may change its buffer, so the record's pointer is taken afresh each time.
  host_.record.settings = settings_.c_str();
}

LinePort &LinePort::of(PortRecord *port) { return *reinterpret_cast<HostPort *>(port)->owner; }

// Keeps the first reason since failure_ was last cleared; the result 1 is what the driver's
// operations return on failure.
int LinePort::failed() {
  if (failure_.empty()) failure_ = line_.message();
  return 1;
}

int LinePort::openPort(PortRecord *port) {
  LinePort &self = of(port);
  // An open line keeps its recorded failure and its handle.
  if (self.line_.isOpen()) return 0;
  self.failure_.clear();
  if (!self.line_.open()) return self.failed();
  self.host_.record.handle = self.line_.fd();
  return 0;
}

// Leaves failure_ alone, so the reason can still be read after the driver has been disabled.
int LinePort::closePort(PortRecord *port) {
  LinePort &self = of(port);
  self.line_.close();
  self.host_.record.handle = -1;
  return 0;
}

int LinePort::controlPort(PortRecord *port, int request, void *argument) {
  LinePort &self = of(port);
  SerialLine &line = self.line_;
  // Refused without recording a reason.
  if (!line.isOpen()) return 1;
  switch (request) {
    case MSC_REQUEST_SETTINGS:
      // "8N2 1200": the driver's framing, the host's baud.
      return line.applySettings(argument ? static_cast<const char *>(argument) : "")
                 ? 0
                 : self.failed();
    case MSC_REQUEST_ENABLE:
      return line.powerUp(self.refused_) ? 0 : self.failed();
    case MSC_REQUEST_DISABLE:
      line.dropModemLines();
      return 0;
    default:
      return 1;
  }
}

bool LinePort::probe() {
  if (line_.isOpen()) return true;
  // Without this, failed() would keep the reason of an earlier attempt.
  failure_.clear();
  if (!line_.open()) {
    failed();
    return false;
  }
  // Left open, the line would make openPort return early, with the record's handle still -1.
  line_.close();
  return true;
}

}  // namespace mscmouse
