// SPDX-License-Identifier: MIT
// One mouse on one serial line, the same for every host: bring the line up
// and bind the driver, read it a bounded amount per wake-up, see it hang up,
// and try again. The host supplies, through LineHost, only what is its own:
// how it waits, where lines go and what a chunk becomes; and through
// LinePolicy its policy where hosts differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver_binding.hpp"
#include "line_port.hpp"
#include "line_rate_guard.hpp"
#include "say_once.hpp"

namespace mscmouse {

struct LinePolicy {
  RefusedModemLines refusedModemLines = RefusedModemLines::NotUp;
  // Who reads the line's messages, which decides their advice.
  Audience audience = Audience::Program;
  HolderNaming holderNaming = HolderNaming::AtOpen;
  // What one wake-up may read: so many reads of so many bytes.
  int readsPerWake = 8;
  std::size_t readSize = 4096;
  // Bytes beyond what the line's rate carries are dropped and said once
  // (a server that must stay responsive), or all delivered (the program,
  // which serves one mouse and answers to nobody else).
  bool dropBeyondRate = false;
};

// What the host does for its device. Each call may throw; the device is
// left in a state from which off() and retry() work.
class LineHost {
 public:
  // How the host waits: it watches fd while the line is up and calls
  // LineDevice::read when it is readable; while the line is not up it calls
  // LineDevice::retry later, again as long as retry returns true.
  virtual void watch(int fd) = 0;
  virtual void unwatch() = 0;
  virtual void retryLater() = 0;
  // One chunk as read, for the host to hand to binding (and record or
  // count). False: no more reads in this wake-up.
  virtual bool received(DriverBinding &binding, const std::uint8_t *bytes, std::size_t size) = 0;

  // Where lines go; the host words them. The line is up (again: it was up
  // before and was lost).
  virtual void up(bool again) = 0;
  // The line could not be brought up, on every attempt; fresh when why is
  // not what the attempt before gave, so that a host says it once.
  virtual void notUp(LineFault fault, const std::string &why, bool fresh) = 0;
  // The line hung up; it is no longer watched and the driver is disabled.
  virtual void lost(const std::string &why) = 0;
  // Something to say that does not stop the line: modem lines that were
  // refused under ReadOn, a flood beyond the line's rate.
  virtual void warn(const std::string &text) = 0;

 protected:
  ~LineHost() = default;
};

class LineDevice {
 public:
  // Opens nothing yet. handler runs once per decoded packet.
  LineDevice(std::string path, int baud, const LinePolicy &policy, LineHost &host,
             DriverBinding::Handler handler);
  ~LineDevice();
  LineDevice(const LineDevice &) = delete;
  LineDevice &operator=(const LineDevice &) = delete;

  // Brings the line up, or asks the host for a retry.
  void on();
  // Stops watching, disables the driver and puts the line back; says
  // nothing. True when the line was up.
  bool off();
  // While on and not up, one more attempt; true while another is wanted.
  bool retry();
  // The rate of the next bring-up; a line that is up is taken down and
  // brought up again at it.
  void setBaud(int baud);
  // One wake-up: at most the policy's reads, each handed to the host.
  void read();

  bool isUp() const { return up_; }
  int baud() const { return baud_; }
  const std::string &path() const { return port_.path(); }
  LinePort &port() { return port_; }
  DriverBinding &binding() { return binding_; }

 private:
  bool bringUp();
  bool notUp(const std::string &why);
  void hangUp(const std::string &why);
  bool pollSaysHungUp();

  LinePolicy policy_;
  LineHost &host_;
  int baud_;
  LinePort port_;
  DriverBinding binding_;
  std::optional<LineRateGuard> guard_;
  std::vector<std::uint8_t> buffer_;
  SayOnce said_;
  bool on_ = false;
  bool up_ = false;
  bool everUp_ = false;
};

}  // namespace mscmouse
