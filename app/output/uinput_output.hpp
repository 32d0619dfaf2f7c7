// SPDX-License-Identifier: MIT
// The Linux virtual mouse behind --output uinput. Every program that reads
// input devices (libinput, and so X and Wayland desktops, and the console)
// sees it as an ordinary mouse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output.hpp"
#include "stop_view.hpp"
#include "unique_fd.hpp"

struct libevdev;
struct libevdev_uinput;

namespace mscmouse {

// The name the virtual mouse carries in /proc/bus/input/devices and desktops.
inline constexpr const char *kUinputDeviceName = "MSC serial mouse";

class UinputOutput final : public Output {
 public:
  // Creates the device, with wheels when it is to scroll; throws
  // OutputError naming /dev/uinput, the reason and what to do.
  explicit UinputOutput(bool scrolls = false);
  ~UinputOutput() override;
  UinputOutput(const UinputOutput &) = delete;
  UinputOutput &operator=(const UinputOutput &) = delete;

  void deliver(const MouseEvent &event) override;
  void releaseAll() noexcept override;

  // The event node the kernel made for the device (/dev/input/eventN), or
  // empty when it cannot tell.
  std::string devnode() const;

 private:
  struct FreeDevice {
    void operator()(libevdev *device) const;
  };
  struct DestroyUinput {
    void operator()(libevdev_uinput *uinput) const;
  };

  // Declared in the order they are made, so they go in the reverse one.
  UniqueFd uinputFd_;
  std::unique_ptr<libevdev, FreeDevice> device_;
  std::unique_ptr<libevdev_uinput, DestroyUinput> uinput_;
  std::uint32_t held_ = 0;  // driver mask of the buttons reported pressed
};

// Creates the virtual mouse; throws OutputError when /dev/uinput is missing
// or not writable.
std::unique_ptr<Output> makeUinputOutput(const OutputSettings &settings, const StopView &stop);

}  // namespace mscmouse
