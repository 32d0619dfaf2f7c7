// SPDX-License-Identifier: MIT
// The host of the driver for one InputDevice section: the device record,
// its ring and port, the sink that posts to the server, and bringing the
// line up again after a hang-up or a missing device.
#pragma once

#include <cstdint>
#include <string>

#include "line_port.hpp"
#include "module_host.h"
#include "mscdriver.h"

namespace mscmouse {

class ModuleDevice {
 public:
  ModuleDevice(const MscServerCalls &calls, void *input, std::string path, int baud, bool debug);
  ~ModuleDevice();
  ModuleDevice(const ModuleDevice &) = delete;
  ModuleDevice &operator=(const ModuleDevice &) = delete;

  void on();
  void off();
  void read();
  // True while the line is still not up and another attempt is wanted.
  bool retry();

 private:
  struct Binding {
    DeviceRecord record;  // first member: the sink casts back
    ModuleDevice *owner;
  };
  static int sink(DeviceRecord *device, PointerEvent *event);

  bool bringUp();
  bool pollSaysHungUp();
  void hangUp(const std::string &why);
  void releaseButtons();
  // Logs text unless it is what was said last: a line that stays missing
  // is reported once, and again only when the reason changes.
  void sayOnce(MscLogLevel level, const std::string &text);
  // Why the line is not up yet, said once, with the retry it waits for.
  void sayRetrying(const std::string &why);
  void say(MscLogLevel level, const std::string &text);

  const MscServerCalls &calls_;
  void *input_;
  bool debug_;
  LinePort port_;
  ByteRing ring_{};
  Binding binding_{};
  std::uint32_t held_ = 0;  // the driver's mask of the buttons the server holds pressed
  bool on_ = false;
  bool up_ = false;
  std::string lastSaid_;
};

}  // namespace mscmouse
