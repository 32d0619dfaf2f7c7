// SPDX-License-Identifier: MIT
// The test host's fake serial port: its operations and their log.
#include "fake_port.hpp"

#include <cstring>

namespace msc::test_host {
namespace {

constexpr int kOpenHandle = 7;
constexpr std::size_t kSettingsBufferSize = 128;

FakePort &owner(PortRecord *port) { return *reinterpret_cast<FakePort *>(port); }

int portOpen(PortRecord *port) {
  FakePort &fake = owner(port);
  fake.calls.push_back({PortCall::kOpen, 0, false, {}});
  if (fake.openResult == 0) port->handle = kOpenHandle;
  return fake.openResult;
}

int portClose(PortRecord *port) {
  owner(port).calls.push_back({PortCall::kClose, 0, false, {}});
  port->handle = -1;
  return 0;
}

int portControl(PortRecord *port, int request, void *argument) {
  PortCall call{PortCall::kControl, request, argument != nullptr, {}};
  if (argument != nullptr) {
    // The text must end inside the driver's buffer; a missing NUL shows as
    // a text of the full buffer length, which no expectation matches.
    const char *text = static_cast<const char *>(argument);
    call.text.assign(text, strnlen(text, kSettingsBufferSize));
  }
  owner(port).calls.push_back(call);
  return 0;
}

const PortOps kOps = {portOpen, portClose, portControl};

}  // namespace

std::string PortCall::describe() const {
  switch (kind) {
    case kOpen:
      return "open";
    case kClose:
      return "close";
    case kControl:
      break;
  }
  std::string out = "control " + std::to_string(request);
  if (hasArgument) out += " " + text;
  return out;
}

std::vector<std::string> describeEach(const std::vector<PortCall> &calls) {
  std::vector<std::string> out;
  for (const PortCall &call : calls) out.push_back(call.describe());
  return out;
}

std::string describe(const std::vector<PortCall> &calls) {
  std::string out;
  for (const PortCall &call : calls) out += (out.empty() ? "" : ", ") + call.describe();
  return out.empty() ? "(none)" : out;
}

FakePort::FakePort() {
  record.handle = -1;
  record.deviceRef = &deviceRefTarget;
  record.settings = settings.c_str();
  record.ops = &kOps;
}

void FakePort::setSettings(std::string text) {
  settings = std::move(text);
  record.settings = settings.c_str();
}

}  // namespace msc::test_host
