// SPDX-License-Identifier: MIT
// --output uinput: creates the Linux virtual mouse and writes events to it.
#include "uinput_output.hpp"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "access_hint.hpp"
#include "uinput_translation.hpp"

namespace mscmouse {
namespace {

// Creates a virtual mouse through the kernel's uinput device and feeds it decoded events. The
// constructor opens the device node, describes the mouse with libevdev and then registers it. Each
// delivery translates an event against held_, the button mask of the last one delivered, and
// releasing uses the same mask to let go of what is still down. Set-up failures throw OutputError,
// later write failures OutputLost.
constexpr const char *kUinputPath = "/dev/uinput";

// Where the install puts the unit, which loads uinput for itself; the build
// defines it from the install prefix.
#ifndef MSC_UNIT_FILE
#error "MSC_UNIT_FILE must name the installed mscmouse@.service"
#endif

std::string openFailure(int error) {
  std::string message = std::string("cannot open ") + kUinputPath + ": " + std::strerror(error);
  if (error == ENOENT || error == ENODEV || error == ENXIO) {
    message +=
        ". The uinput kernel module is not loaded: load it with 'sudo modprobe uinput' (the "
        "installed " MSC_UNIT_FILE
        " loads it for itself); in a container, pass "
        "the host's /dev/uinput in.";
  } else if (error == EACCES || error == EPERM) {
    message += ". " + accessHint(kUinputPath, "input") +
               " The installed mscmouse@.service unit runs as root.";
  }
  return message;
}

// Stops at the first failure, with the events before it already written. libevdev returns a
// negative errno, hence the sign change for strerror.
void writeEvents(libevdev_uinput *uinput, const std::vector<InputEvent> &events) {
  for (const InputEvent &event : events) {
    const int result = libevdev_uinput_write_event(uinput, event.type, event.code, event.value);
    if (result < 0) {
      throw OutputLost(std::string("writing to the virtual mouse through ") + kUinputPath +
                       " failed: " + std::strerror(-result));
    }
  }
}

}  // namespace

void UinputOutput::FreeDevice::operator()(libevdev *device) const { libevdev_free(device); }

void UinputOutput::DestroyUinput::operator()(libevdev_uinput *uinput) const {
  libevdev_uinput_destroy(uinput);
}

UinputOutput::UinputOutput(bool scrolls) : uinputFd_(::open(kUinputPath, O_RDWR | O_CLOEXEC)) {
  // errno is read before any other call can overwrite it.
  if (!uinputFd_) throw OutputError(openFailure(errno));

  device_.reset(libevdev_new());
  if (!device_) throw OutputError("cannot describe the virtual mouse: out of memory");
  libevdev *device = device_.get();
  libevdev_set_name(device, kUinputDeviceName);
  libevdev_set_id_bustype(device, BUS_RS232);
  libevdev_enable_property(device, INPUT_PROP_POINTER);
  libevdev_enable_event_type(device, EV_REL);
  libevdev_enable_event_code(device, EV_REL, REL_X, nullptr);
  libevdev_enable_event_code(device, EV_REL, REL_Y, nullptr);
  // Without a scroll button the device stays the plain mouse it always was.
  if (scrolls) {
    // The HI_RES codes count in 1/120 of a wheel click, the plain ones in whole clicks.
    for (unsigned int code : {REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL, REL_HWHEEL_HI_RES})
      libevdev_enable_event_code(device, EV_REL, code, nullptr);
  }
  libevdev_enable_event_type(device, EV_KEY);
  for (unsigned int code : {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT}) {
    libevdev_enable_event_code(device, EV_KEY, code, nullptr);
  }

  libevdev_uinput *uinput = nullptr;
  // The mouse has exactly the codes enabled by now. libevdev does not close a descriptor it was
  // given, so uinputFd_ keeps owning it and must stay open as long as events are written.
  const int result = libevdev_uinput_create_from_device(device, uinputFd_.get(), &uinput);
  if (result < 0) {
    throw OutputError(std::string("cannot create the virtual mouse through ") + kUinputPath + ": " +
                      std::strerror(-result) +
                      ". /dev/uinput opened but the kernel refused the device; 'dmesg' "
                      "may say why.");
  }
  uinput_.reset(uinput);
}

// Runs while uinput_ still exists, since members are destroyed only after this body.
UinputOutput::~UinputOutput() { releaseAll(); }

void UinputOutput::deliver(const MouseEvent &event) {
  writeEvents(uinput_.get(), translateToInput(event, held_));
  // Reached only when every write succeeded; after a throw, held_ still has the earlier mask for
  // releaseAll.
  held_ = event.buttons;
}

void UinputOutput::releaseAll() noexcept {
  try {
    writeEvents(uinput_.get(), releaseInput(held_));
  } catch (...) {
    // The device is going or gone (or memory is): nothing more can be done.
  }
  // Cleared even after a failed write, so a second call, such as the destructor's, starts from no
  // buttons held.
  held_ = 0;
}

std::string UinputOutput::devnode() const {
  const char *node = libevdev_uinput_get_devnode(uinput_.get());
  // A std::string must not be built from a null pointer, so an unknown node becomes an empty
  // string.
  return node != nullptr ? node : "";
}

// Only whether a scroll button is set matters here, not which one: it decides if the mouse offers
// wheels.
std::unique_ptr<Output> makeUinputOutput(const OutputSettings &settings, const StopView &) {
  return std::make_unique<UinputOutput>(settings.scrollButton != 0);
}

}  // namespace mscmouse
