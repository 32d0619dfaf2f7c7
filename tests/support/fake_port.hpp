// SPDX-License-Identifier: MIT
// A serial port for the test host that records every operation the driver
// calls on it, in order, and whose open gives the result a test chooses.
#pragma once

#include <string>
#include <vector>

#include "msc_host.h"

namespace msc::test_host {

struct PortCall {
  enum Kind { kOpen, kClose, kControl } kind;
  int request;       // control only
  bool hasArgument;  // control only
  std::string text;  // the settings text of request 0

  bool operator==(const PortCall &other) const {
    return kind == other.kind && request == other.request && hasArgument == other.hasArgument &&
           text == other.text;
  }
  // "open", "close", "control 6", or "control 0 8N2 1200" with its text.
  std::string describe() const;
};

// Each call described, in order.
std::vector<std::string> describeEach(const std::vector<PortCall> &calls);
// Every call described on one line, or "(none)".
std::string describe(const std::vector<PortCall> &calls);

struct FakePort {
  PortRecord record;  // first, so the driver's PortRecord* leads back here
  std::vector<PortCall> calls;
  int openResult = 0;  // what open returns; the port opens only on 0
  std::string settings;
  int deviceRefTarget = 0;

  FakePort();
  FakePort(const FakePort &) = delete;
  FakePort &operator=(const FakePort &) = delete;
  void setSettings(std::string text);
  void setDeviceRef(bool present) { record.deviceRef = present ? &deviceRefTarget : nullptr; }
  bool isOpen() const { return record.handle != -1; }
};

}  // namespace msc::test_host
