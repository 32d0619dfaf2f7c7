// SPDX-License-Identifier: MIT
// One device's life inside the server: the line's events posted as the
// server's, its lines in the server's log, and the server's threads kept free.
#include "module_device.hpp"

#include <utility>

#include "button_changes.hpp"
#include "line_messages.hpp"
#include "mouse_buttons.hpp"
#include "open_sections.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// A mouse left dark cannot move the pointer, so a refused DTR or RTS is
// tried again; the holders of a busy line are named by the main thread
// without the input lock; one wake-up of the input thread reads at most 4
// KiB, so that it holds the lock briefly and gets back to the other
// devices (a mouse at 1200 baud sends 109 bytes a second), and what comes
// beyond the line's rate is dropped.
const LinePolicy kServerPolicy{
    RefusedModemLines::NotUp, Audience::XModule, HolderNaming::ByCaller, 4, 1024, true};

// Button runs left, middle, right: X buttons 1, 2, 3.
int xButtonOf(Button button) { return static_cast<int>(button) + 1; }

// The line's messages are sentences, mostly with their full stop; what the
// module adds after one must not run into it.
std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

constexpr const char *kRetrying = " Trying again every second.";

}  // namespace

ModuleDevice::ModuleDevice(const MscServerCalls &calls, void *input, const std::string &identifier,
                           std::string path, int baud, bool debug)
    : calls_(calls),
      input_(input),
      section_(identifier),
      identifier_(terminalSafe(identifier)),
      debug_(debug),
      device_(std::move(path), baud, kServerPolicy, *this,
              [this](const PointerEvent &event) { post(event); }) {}

ModuleDevice::~ModuleDevice() { off(); }

void ModuleDevice::on() { device_.on(); }

void ModuleDevice::off() {
  if (!device_.off()) return;
  // The server releases what a disabled device held.
  held_ = 0;
  dx_ = dy_ = 0;
  say(MSC_LOG_INFO, closedMessage(device_.path()));
}

void ModuleDevice::setBaud(int baud) {
  // A line taken down here is not lost: its buttons go up, and the new
  // rate brings it up again.
  if (device_.isUp()) {
    flushMotion();
    releaseButtons();
  }
  device_.setBaud(baud);
}

void ModuleDevice::setScrollButton(int button) {
  scroll_.setButton(button >= 1 && button <= 3 ? kMouseButtons[button - 1].mask : 0);
}

bool ModuleDevice::retry() { return device_.retry(); }

void ModuleDevice::read() {
  device_.read();
  flushMotion();
  ddxDebug = 0;
}

void ModuleDevice::watch(int fd) {
  open_sections::claim(this, section_, fd);
  calls_.watch(input_, fd);
}

void ModuleDevice::unwatch() {
  calls_.unwatch(input_);
  open_sections::release(this);
}

void ModuleDevice::retryLater() { calls_.retryLater(input_); }

bool ModuleDevice::received(DriverBinding &binding, const std::uint8_t *bytes, std::size_t size) {
  ddxDebug = debug_ ? 1 : 0;
  if (debug_) calls_.logPrefix(input_, (identifier_ + ": ").c_str());
  watchChunk(
      watch_, bytes, size,
      [this, &binding](const std::uint8_t *piece, std::size_t pieceSize, bool sound) {
        posting_ = sound;
        binding.feed(piece, pieceSize);
      },
      [this](StreamWatch::Change change) { watchSaid(change); });
  return true;
}

void ModuleDevice::watchSaid(StreamWatch::Change change) {
  const bool unsound = change == StreamWatch::Change::BecameUnsound;
  if (unsound) {
    // What the wrong stream pressed is let go of before it is held back.
    flushMotion();
    releaseButtons();
    scroll_.reset();
  }
  const std::string section = shellWord(section_);
  std::string text = watchMessage(change, watch_.cause(), device_.path(), device_.baud(),
                                  "run xinput disable " + section);
  if (unsound) text += " (then xinput enable " + section + ")";
  say(unsound ? MSC_LOG_WARNING : MSC_LOG_INFO, text);
}

void ModuleDevice::up(bool) {
  busy_.forget();
  // A line (re)opened is heard afresh: a new rate may have put it right.
  watch_.reset();
  posting_ = true;
  scroll_.reset();
  say(MSC_LOG_INFO,
      readingMessage(device_.path(), device_.baud(), device_.port().line().hasModemLines()));
}

void ModuleDevice::notUp(LineFault fault, const std::string &why, bool fresh) {
  if (fault != LineFault::Busy) {
    busy_.forget();
    if (fresh) say(MSC_LOG_ERROR, sentence(why) + kRetrying);
    return;
  }
  // Another section of this server is found without a scan.
  if (const auto section = open_sections::holderOf(device_.path(), this)) {
    const std::string text = sentence(heldBySectionMessage(device_.path(), *section)) + kRetrying;
    if (busy_.fresh(text)) say(MSC_LOG_ERROR, text);
    return;
  }
  // Other processes are named once per busy episode, by the main thread
  // without the input lock.
  if (busy_.fresh("held by other processes")) calls_.nameHoldersLater(input_);
}

void ModuleDevice::nameHolders() {
  // The line may have been taken since this was asked for.
  if (device_.isUp()) return;
  say(MSC_LOG_ERROR, sentence(busyMessage(device_.path(), Audience::XModule)) + kRetrying);
}

void ModuleDevice::lost(const std::string &why) {
  flushMotion();
  releaseButtons();
  say(MSC_LOG_WARNING, sentence(why) + " Held buttons released; reopening " +
                           terminalSafe(device_.path()) + " every second.");
}

void ModuleDevice::warn(const std::string &text) { say(MSC_LOG_WARNING, text); }

void ModuleDevice::post(const PointerEvent &event) {
  if (!posting_) return;
  // A click let through at the scroll button's release is two steps.
  for (const PointerStep &step :
       scroll_.take(event.dx, event.dy, static_cast<std::uint32_t>(event.buttons)))
    post(step);
}

void ModuleDevice::post(const PointerStep &step) {
  // The driver's dy already counts downwards, as the screen does.
  dx_ += step.dx;
  dy_ += step.dy;
  if (step.scroll.any()) {
    flushMotion();
    calls_.scroll(input_, step.scroll.x, step.scroll.y);
  }
  if (step.buttons == held_) return;
  flushMotion();
  forEachButtonChange(held_, step.buttons, [this](Button button, bool pressed) {
    calls_.button(input_, xButtonOf(button), pressed);
  });
  held_ = step.buttons;
}

void ModuleDevice::flushMotion() {
  if (dx_ != 0 || dy_ != 0) calls_.motion(input_, dx_, dy_);
  dx_ = dy_ = 0;
}

void ModuleDevice::releaseButtons() {
  forEachButtonChange(held_, 0,
                      [this](Button button, bool) { calls_.button(input_, xButtonOf(button), 0); });
  held_ = 0;
}

void ModuleDevice::say(MscLogLevel level, const std::string &text) {
  calls_.log(input_, level, (identifier_ + ": " + text).c_str());
}

}  // namespace mscmouse
