// SPDX-License-Identifier: MIT
// A serial port that records every operation the driver calls on it, in
// order, and whose open fails when the fuzz script says so.
#pragma once

#include <string>
#include <vector>

#include "msc_host.h"

namespace msc::fuzz {

struct PortCall {
  enum Kind { kOpen, kClose, kControl } kind;
  int request;       // control only
  bool hasArgument;  // control only
  std::string text;  // the settings text of request 0

  bool operator==(const PortCall &other) const {
    return kind == other.kind && request == other.request && hasArgument == other.hasArgument &&
           text == other.text;
  }
};

std::string describe(const std::vector<PortCall> &calls);

struct FakePort {
  PortRecord record;  // first, so the driver's PortRecord* leads back here
  std::vector<PortCall> calls;
  bool failOpen = false;
  std::string settings;
  int deviceRefTarget = 0;

  FakePort();
  FakePort(const FakePort &) = delete;
  FakePort &operator=(const FakePort &) = delete;
  void setSettings(std::string text);
  void setDeviceRef(bool present) { record.deviceRef = present ? &deviceRefTarget : nullptr; }
  bool isOpen() const { return record.handle != -1; }
};

}  // namespace msc::fuzz
