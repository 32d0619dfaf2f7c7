// SPDX-License-Identifier: MIT
// The X server's host of the line for one InputDevice section: the server's
// input thread and retry timer as the way it waits, the server's log as
// where lines go, and the server's discipline as its policy: bounded work
// per wake-up, floods dropped, nothing slow under the input lock.
#pragma once

#include <cstdint>
#include <string>

#include "line_device.hpp"
#include "module_host.h"
#include "scroll_emulation.hpp"
#include "stream_watch.hpp"

namespace mscmouse {

class ModuleDevice : private LineHost {
 public:
  // identifier is the section's, as written in the configuration.
  ModuleDevice(const MscServerCalls &calls, void *input, const std::string &identifier,
               std::string path, int baud, bool debug);
  ~ModuleDevice();
  ModuleDevice(const ModuleDevice &) = delete;
  ModuleDevice &operator=(const ModuleDevice &) = delete;

  void on();
  void off();
  void read();
  // True while the line is still not up and another attempt is wanted.
  bool retry();
  // Names who holds the busy line; slow, so called without the input lock.
  void nameHolders();
  void setDebug(bool debug) { debug_ = debug; }
  // Takes the line down and up again at baud when it is up; the next
  // attempt uses it when it is not.
  void setBaud(int baud);
  // The mouse's button 1, 2 or 3 (left, middle, right) scrolls while held;
  // 0 for none.
  void setScrollButton(int button);

 private:
  void watch(int fd) override;
  void unwatch() override;
  void retryLater() override;
  bool received(DriverBinding &binding, const std::uint8_t *bytes, std::size_t size) override;
  void up(bool again) override;
  void notUp(LineFault fault, const std::string &why, bool fresh) override;
  void lost(const std::string &why) override;
  void warn(const std::string &text) override;

  // Motion is summed within a wake-up; a button change posts what was
  // summed before it, so no transition is merged away.
  void post(const PointerEvent &event);
  void post(const PointerStep &step);
  void flushMotion();
  // What the stream watch said: logged, and what a wrong stream held let go.
  void watchSaid(StreamWatch::Change change);
  void releaseButtons();
  void say(MscLogLevel level, const std::string &text);

  const MscServerCalls &calls_;
  void *input_;
  std::string section_;     // the Identifier as written
  std::string identifier_;  // made safe to show
  bool debug_;
  LineDevice device_;
  std::uint32_t held_ = 0;  // the driver's mask of the buttons the server holds pressed
  int dx_ = 0;
  int dy_ = 0;
  // Who holds a busy line, said once a holder: the section that has it, or
  // the other processes, named by nameHolders.
  SayOnce busy_;
  ScrollEmulation scroll_;
  StreamWatch watch_;
  bool posting_ = true;  // what the watch said of the bytes being decoded
};

}  // namespace mscmouse
