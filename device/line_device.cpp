// SPDX-License-Identifier: MIT
// The bring-up, read, hang-up and retry of one mouse's line.
#include "line_device.hpp"

#include <poll.h>

#include <chrono>
#include <utility>

#include "line_messages.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

LineDevice::LineDevice(std::string path, int baud, const LinePolicy &policy, LineHost &host,
                       DriverBinding::Handler handler)
    : policy_(policy),
      host_(host),
      baud_(baud),
      port_(std::move(path), "8N2 " + std::to_string(baud), policy.refusedModemLines,
            policy.audience, policy.holderNaming),
      binding_(port_.record(), std::move(handler)),
      buffer_(policy.readSize) {
  if (policy.dropBeyondRate) guard_.emplace(baud);
}

LineDevice::~LineDevice() { off(); }

void LineDevice::on() {
  on_ = true;
  if (!up_ && !bringUp()) host_.retryLater();
}

bool LineDevice::off() {
  on_ = false;
  if (!up_) return false;
  up_ = false;
  host_.unwatch();
  binding_.disable();
  return true;
}

bool LineDevice::retry() {
  if (!on_ || up_) return false;
  return !bringUp();
}

void LineDevice::setBaud(int baud) {
  port_.setSettings("8N2 " + std::to_string(baud));
  baud_ = baud;
  if (guard_) guard_.emplace(baud);
  if (!up_) return;
  up_ = false;
  host_.unwatch();
  binding_.disable();
  if (!bringUp()) host_.retryLater();
}

bool LineDevice::notUp(const std::string &why) {
  binding_.disable();
  const bool fresh = said_.fresh(why);
  host_.notUp(port_.line().fault(), why, fresh);
  return false;
}

bool LineDevice::bringUp() {
  // A probe of its own first: the driver's message on a failed open names
  // no path, and the driver would say it again on every retry.
  if (!port_.probe()) return notUp(port_.failure());
  // Called on every attempt: a failed mscConfig installs no entry points.
  if (!binding_.configure() || !binding_.enable() || !port_.failure().empty())
    return notUp(port_.failure().empty() ? "the driver could not set up " + terminalSafe(path())
                                         : port_.failure());
  up_ = true;
  said_.forget();
  if (!port_.warning().empty()) host_.warn(port_.warning());
  host_.watch(port_.line().fd());
  const bool again = everUp_;
  everUp_ = true;
  host_.up(again);
  return true;
}

void LineDevice::read() {
  if (!up_) return;
  SerialLine &line = port_.line();
  for (int round = 0; round < policy_.readsPerWake; ++round) {
    const ReadResult got = line.read(buffer_.data(), buffer_.size());
    if (got.kind == ReadResult::Kind::HungUp) return hangUp(line.message());
    if (got.kind == ReadResult::Kind::Nothing) {
      // Woken with nothing to read: a line that reports only POLLHUP or
      // POLLERR would wake its reader for ever.
      if (round == 0 && pollSaysHungUp()) hangUp(line.message());
      return;
    }
    if (guard_) {
      const LineRateGuard::Verdict verdict = guard_->admit(got.size, steadySeconds());
      if (verdict == LineRateGuard::Verdict::FloodStarts) {
        // What the driver held belongs to the flood as much as what follows.
        binding_.dropPending();
        host_.warn(floodMessage(path(), baud_, static_cast<int>(guard_->bytesPerSecond())));
      }
      if (verdict != LineRateGuard::Verdict::Take) continue;
    }
    if (!host_.received(binding_, buffer_.data(), got.size)) return;
  }
}

bool LineDevice::pollSaysHungUp() {
  pollfd line{port_.line().fd(), POLLIN, 0};
  return ::poll(&line, 1, 0) > 0 && port_.line().hungUp(line.revents);
}

void LineDevice::hangUp(const std::string &why) {
  up_ = false;
  host_.unwatch();
  binding_.disable();
  host_.lost(why.empty() ? "lost " + terminalSafe(path()) : why);
  host_.retryLater();
}

}  // namespace mscmouse
