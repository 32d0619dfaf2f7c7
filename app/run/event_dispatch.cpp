// SPDX-License-Identifier: MIT
// Hands the driver's events to the output, counting them and remaking a lost output.
#include "event_dispatch.hpp"

#include "failure.hpp"
#include "output_table.hpp"
#include "say.hpp"
#include "stop_request.hpp"

namespace mscmouse {

EventDispatcher::EventDispatcher(const OutputSettings &settings, bool reconnect,
                                 const RunClock &clock, Stats &stats)
    : settings_(settings),
      reconnect_(reconnect),
      clock_(clock),
      stats_(stats),
      scroll_(settings.scrollButton) {}

void EventDispatcher::start() {
  try {
    output_ = makeOutput(settings_, stopView());
    everMade_ = true;
  } catch (const OutputError &error) {
    if (!reconnect_) throw;
    say("%s", error.what());
    say("waiting for the %s output (--reconnect); reading the mouse meanwhile",
        settings_.name.c_str());
    retryAt_ = clock_.now() + backoff_.next();
  }
}

void EventDispatcher::onPacket(const PointerEvent &event) {
  // Packets past the limit are still decoded and counted, or --stats would
  // call them skipped bytes.
  ++stats_.packets;
  if (stopped_) {
    ++stats_.eventsAfterStop;
    return;
  }
  if (limitReached()) {
    ++stats_.eventsAfterLimit;
    return;
  }
  if (!sound_) {
    ++stats_.eventsHeldBack;
    return;
  }
  if (!output_) {
    ++stats_.eventsDropped;
    return;
  }
  try {
    try {
      // A click let through at the scroll button's release is two steps.
      for (const PointerStep &step :
           scroll_.take(event.dx, event.dy, static_cast<std::uint32_t>(event.buttons)))
        deliver(step);
      // --count counts what reached the output, not what was lost on the way.
      ++delivered_;
    } catch (const OutputLost &error) {
      lost(error);
    }
  } catch (const RunStopped &) {
    // Thrown here, it would cut the driver's decoding of the chunk short,
    // and --stats would call the rest of it skipped bytes.
    stopped_ = true;
    ++stats_.eventsAfterStop;
  }
}

void EventDispatcher::setSound(bool sound) {
  if (sound_ && !sound) {
    releaseAll();
    scroll_.reset();
  }
  sound_ = sound;
}

void EventDispatcher::deliver(const PointerStep &step) {
  MouseEvent out;
  out.dx = step.dx;
  out.dy = step.dy;
  out.buttons = step.buttons;
  out.seconds = chunkTime_;
  out.scroll = step.scroll;
  output_->deliver(out);
}

void EventDispatcher::onWatchReady() {
  if (!output_) return;
  try {
    output_->onWatchReady();
  } catch (const OutputLost &error) {
    lost(error);
  }
}

void EventDispatcher::lost(const OutputLost &error) {
  output_->releaseAll();
  // An output cut off to let a stop through is not a failure.
  if (stopRequested()) throw RunStopped();
  if (!reconnect_) throw error;
  say("%s", error.what());
  say("the %s output is gone; reading the mouse on and trying the output again (--reconnect)",
      settings_.name.c_str());
  output_.reset();
  backoff_.reset();
  retryAt_ = clock_.now() + backoff_.next();
}

void EventDispatcher::retryIfDue() {
  if (output_ || !retryAt_ || clock_.now() < *retryAt_) return;
  try {
    output_ = makeOutput(settings_, stopView());
    retryAt_.reset();
    if (everMade_)
      say("the %s output is back", settings_.name.c_str());
    else
      say("the %s output is ready", settings_.name.c_str());
    everMade_ = true;
  } catch (const OutputError &) {
    retryAt_ = clock_.now() + backoff_.next();
  }
}

void EventDispatcher::releaseAll() noexcept {
  if (output_) output_->releaseAll();
}

}  // namespace mscmouse
