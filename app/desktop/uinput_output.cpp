/*
 * Presents the mouse to the kernel as a virtual input device. The constructor opens /dev/uinput,
 * describes a three-button relative pointer with libevdev and creates the device from that
 * description. Delivering an event compares its buttons with held_, the mask last delivered, so
 * that just the changes are written as key events. The same mask tells releaseAll which buttons to
 * let go before the device is destroyed.
 */
#include "uinput_output.hpp"

#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "desktop_outputs.hpp"
#include "uinput_translation.hpp"

namespace mscmouse {
namespace {

constexpr const char *kUinputPath = "/dev/uinput";

// Takes the errno of the failed open. Errors outside the two groups, such as EMFILE, get the
// system's text without advice.
std::string openFailure(int error) {
  std::string message = std::string("cannot open ") + kUinputPath + ": " + std::strerror(error);
  if (error == ENOENT || error == ENODEV || error == ENXIO) {
    message +=
        ". The uinput kernel module is not loaded: load it with 'sudo modprobe uinput' (and at "
        "every boot with 'uinput' in /etc/modules-load.d/mscmouse.conf); in a container, pass "
        "the host's /dev/uinput in.";
  } else if (error == EACCES || error == EPERM) {
    message +=
        ". Run mscmouse as root (the mscmouse@.service unit does), or grant access with a udev "
        "rule such as KERNEL==\"uinput\", GROUP=\"input\", MODE=\"0660\" and add yourself to the "
        "input group.";
  }
  return message;
}

// Stops at the first failure, leaving the events before it written but without their closing
// SYN_REPORT. libevdev returns a negative errno, hence the sign change for strerror.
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

// A constructor that throws gets no destructor call, so each failure below first undoes the steps
// that succeeded before it.
UinputOutput::UinputOutput() {
  uinputFd_ = ::open(kUinputPath, O_RDWR | O_CLOEXEC);
  if (uinputFd_ < 0) throw OutputError(openFailure(errno));

  device_ = libevdev_new();
  if (device_ == nullptr) {
    ::close(uinputFd_);
    throw OutputError("cannot describe the virtual mouse: out of memory");
  }
  libevdev_set_name(device_, kUinputDeviceName);
  libevdev_set_id_bustype(device_, BUS_RS232);
  libevdev_enable_property(device_, INPUT_PROP_POINTER);
  // The kernel drops events whose type or code the device did not declare, so whatever
  // translateToInput can emit has to be enabled here.
  libevdev_enable_event_type(device_, EV_REL);
  libevdev_enable_event_code(device_, EV_REL, REL_X, nullptr);
  libevdev_enable_event_code(device_, EV_REL, REL_Y, nullptr);
  libevdev_enable_event_type(device_, EV_KEY);
  for (unsigned int code : {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT}) {
    libevdev_enable_event_code(device_, EV_KEY, code, nullptr);
  }

  const int result = libevdev_uinput_create_from_device(device_, uinputFd_, &uinput_);
  if (result < 0) {
    libevdev_free(device_);
    ::close(uinputFd_);
    throw OutputError(std::string("cannot create the virtual mouse through ") + kUinputPath + ": " +
                      std::strerror(-result) +
                      ". Check that the kernel has uinput support (modprobe uinput).");
  }
}

// The order matters: the release needs a live device, and destroying the device needs the
// descriptor, which libevdev leaves open because the caller supplied it.
UinputOutput::~UinputOutput() {
  releaseAll();
  libevdev_uinput_destroy(uinput_);
  libevdev_free(device_);
  ::close(uinputFd_);
}

void UinputOutput::deliver(const MouseEvent &event) {
  // With held_ at 0, an event of dx 3, dy 0 and buttons 2 becomes REL_X 3, BTN_RIGHT 1 and
  // SYN_REPORT.
  const std::vector<InputEvent> events = translateToInput(event, held_);
  writeEvents(uinput_, events);
  // Reached once all writes have succeeded; after a throw held_ keeps the mask of the last event
  // written in full.
  held_ = event.buttons;
}

// With held_ at 0 releaseInput returns no events, so a repeated call writes nothing.
void UinputOutput::releaseAll() noexcept {
  try {
    writeEvents(uinput_, releaseInput(held_));
  } catch (const OutputError &) {
    // The device is going or gone; nothing is left to release.
  }
  held_ = 0;
}

std::string UinputOutput::devnode() const {
  // libevdev may return null here, from which a std::string must not be built.
  const char *node = libevdev_uinput_get_devnode(uinput_);
  return node != nullptr ? node : "";
}

std::unique_ptr<Output> makeUinputOutput() { return std::make_unique<UinputOutput>(); }

}  // namespace mscmouse
