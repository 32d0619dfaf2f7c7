// SPDX-License-Identifier: MIT
// A LineHost that records, in order and in words, what the line machine
// tells it, and hands each chunk to the driver.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "line_device.hpp"

namespace mscmouse {

class RecordingHost final : public LineHost {
 public:
  void watch(int fd) override { said.push_back(fd >= 0 ? "watch" : "watch nothing"); }
  void unwatch() override { said.push_back("unwatch"); }
  void retryLater() override { said.push_back("retry later"); }
  bool received(DriverBinding &binding, const std::uint8_t *bytes, std::size_t size) override {
    said.push_back("received " + std::to_string(size));
    binding.feed(bytes, size);
    return true;
  }
  void up(bool again) override { said.push_back(again ? "up again" : "up"); }
  void notUp(LineFault fault, const std::string &, bool fresh) override {
    said.push_back(std::string("not up: ") + lineFaultName(fault) + (fresh ? "" : " (again)"));
  }
  void lost(const std::string &why) override { said.push_back("lost: " + why); }
  void warn(const std::string &text) override { said.push_back("warn: " + text); }
  std::vector<std::string> take() { return std::exchange(said, {}); }

  std::vector<std::string> said;
};

}  // namespace mscmouse
