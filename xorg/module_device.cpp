// SPDX-License-Identifier: MIT
// One device's life inside the server: bind and enable the driver, feed it
// what the line delivers, post its events, and reopen after a hang-up.
#include "module_device.hpp"

#include <poll.h>

#include <type_traits>
#include <utility>

#include "button_changes.hpp"
#include "line_messages.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// Bytes read per call and calls per wake-up: a flood is taken in slices so
// the server's input thread gets back to its other devices.
constexpr std::size_t kChunkBytes = 4096;
constexpr int kReadsPerWakeUp = 16;

// Button runs left, middle, right: X buttons 1, 2, 3.
int xButtonOf(Button button) { return static_cast<int>(button) + 1; }

// The line's messages are sentences, mostly with their full stop; what the
// module adds after one must not run into it.
std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

ModuleDevice::ModuleDevice(const MscServerCalls &calls, void *input, std::string path, int baud,
                           bool debug)
    : calls_(calls), input_(input), debug_(debug), port_(std::move(path), baud) {
  static_assert(std::is_standard_layout<Binding>::value, "DeviceRecord * casts back to Binding");
  binding_.record.port = port_.record();
  binding_.record.ring = &ring_;
  binding_.owner = this;
}

ModuleDevice::~ModuleDevice() { off(); }

void ModuleDevice::on() {
  on_ = true;
  if (!bringUp()) calls_.retryLater(input_);
}

void ModuleDevice::off() {
  on_ = false;
  if (!up_) return;
  calls_.unwatch(input_);
  binding_.record.disable(&binding_.record);
  up_ = false;
  // The server releases what a disabled device held.
  held_ = 0;
  say(MSC_LOG_INFO, closedMessage(port_.path()));
}

bool ModuleDevice::retry() {
  if (!on_ || up_) return false;
  return !bringUp();
}

bool ModuleDevice::bringUp() {
  SerialLine &line = port_.line();
  // A probe of our own first: the driver's message on a failed open names
  // no path, and the driver would say it again on every retry.
  if (!line.open()) {
    sayRetrying(line.message());
    return false;
  }
  line.close();
  // Called on every attempt: a failed mscConfig installs no entry points.
  if (mscConfig(&binding_.record, &ModuleDevice::sink) != 0 ||
      binding_.record.enable(&binding_.record) != 0) {
    sayRetrying("the driver could not open " + terminalSafe(port_.path()) + ": " + port_.failure());
    return false;
  }
  if (!port_.failure().empty()) {
    const std::string why = port_.failure();
    binding_.record.disable(&binding_.record);
    sayRetrying(why);
    return false;
  }
  up_ = true;
  calls_.watch(input_, line.fd());
  say(MSC_LOG_INFO, readingMessage(port_.path(), port_.baud(), line.hasModemLines()));
  lastSaid_.clear();
  return true;
}

void ModuleDevice::read() {
  if (!up_) return;
  std::uint8_t buffer[kChunkBytes];
  for (int round = 0; round < kReadsPerWakeUp; ++round) {
    const ReadResult result = port_.line().read(buffer, sizeof buffer);
    if (result.kind == ReadResult::Kind::HungUp) {
      hangUp(port_.line().message());
      return;
    }
    if (result.kind == ReadResult::Kind::Nothing) {
      // Woken with nothing to read: a line that reports only POLLHUP or
      // POLLERR would wake the server's input thread for ever.
      if (round == 0 && pollSaysHungUp()) hangUp(port_.line().message());
      return;
    }
    ddxDebug = debug_ ? 1 : 0;
    if (debug_) calls_.logPrefix(input_);
    // The sink finds this object through the record; hostArgument is unused.
    binding_.record.processRawEvents(&binding_.record, nullptr, static_cast<int>(result.size),
                                     buffer);
    ddxDebug = 0;
  }
}

bool ModuleDevice::pollSaysHungUp() {
  pollfd line{port_.line().fd(), POLLIN, 0};
  return ::poll(&line, 1, 0) > 0 && port_.line().hungUp(line.revents);
}

void ModuleDevice::hangUp(const std::string &why) {
  releaseButtons();
  calls_.unwatch(input_);
  binding_.record.disable(&binding_.record);
  up_ = false;
  const std::string name = terminalSafe(port_.path());
  sayOnce(MSC_LOG_WARNING, sentence(why.empty() ? name + " hung up" : why) +
                               " Held buttons released; reopening " + name + " every second.");
  calls_.retryLater(input_);
}

void ModuleDevice::releaseButtons() {
  forEachButtonChange(held_, 0,
                      [this](Button button, bool) { calls_.button(input_, xButtonOf(button), 0); });
  held_ = 0;
}

int ModuleDevice::sink(DeviceRecord *device, PointerEvent *event) {
  ModuleDevice &self = *reinterpret_cast<Binding *>(device)->owner;
  // The driver's dy already counts downwards, as the screen does.
  if (event->dx != 0 || event->dy != 0) self.calls_.motion(self.input_, event->dx, event->dy);
  const auto now = static_cast<std::uint32_t>(event->buttons);
  forEachButtonChange(self.held_, now, [&self](Button button, bool pressed) {
    self.calls_.button(self.input_, xButtonOf(button), pressed);
  });
  self.held_ = now;
  return 0;
}

void ModuleDevice::sayRetrying(const std::string &why) {
  sayOnce(MSC_LOG_ERROR, sentence(why) + " Trying again every second.");
}

void ModuleDevice::sayOnce(MscLogLevel level, const std::string &text) {
  if (text == lastSaid_) return;
  say(level, text);
  lastSaid_ = text;
}

void ModuleDevice::say(MscLogLevel level, const std::string &text) {
  calls_.log(input_, level, text.c_str());
}

}  // namespace mscmouse
