// SPDX-License-Identifier: MIT
// Reads a serial mouse until stopped, getting a lost device back with --reconnect.
#include "device_session.hpp"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "backoff.hpp"
#include "exit_code.hpp"
#include "failure.hpp"
#include "host_services.hpp"
#include "line_device.hpp"
#include "line_messages.hpp"
#include "outside_text.hpp"
#include "say.hpp"
#include "stop_request.hpp"

namespace mscmouse {
namespace {

// The program serves one mouse and answers to nobody else: a mouse left
// dark is said and read on (it may be powered some other way), the holders
// of a busy line are named at once, and what the line delivers is all read,
// whatever its pace, 8 reads of 4 KiB between two polls at most, so that a
// stream must not keep signals and timers waiting.
LinePolicy programPolicy() {
  return {RefusedModemLines::ReadOn, programAudience(), HolderNaming::AtOpen, 8, 4096, false};
}

// One message per failure: the line's own says why, and the driver's bare
// lines ("MSC: Failed to Configure MSC device \n") are folded in, as words
// to quote, only where the line found nothing wrong.
std::string withDriverWords(LineFault fault, const std::string &why) {
  const std::string lines = takeDriverLines();
  if (fault != LineFault::None) return why;
  std::string words;
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 5, "MSC: ") == 0) line.erase(0, 5);
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
    if (!line.empty()) words += (words.empty() ? "" : "; ") + line;
  }
  return words.empty() ? why : why + " (the driver says \"" + words + "\")";
}

// The program's host of the line: it waits in one poll loop, with the stop
// descriptor and the output's own, and retries with a backoff.
class DeviceSession : private LineHost {
 public:
  DeviceSession(Session &session, const DeviceHooks &hooks)
      : session_(session),
        options_(session.options()),
        hooks_(hooks),
        dispatch_(session.dispatch()),
        clock_(session.clock()),
        device_(options_.device, options_.baud, programPolicy(), *this,
                [this](const PointerEvent &event) { dispatch_.onPacket(event); }) {}

  int run() {
    const int code = exitCodeOf([this] {
      device_.on();
      return loop();
    });
    session_.end(device_.binding(), options_.device);
    // While this host is whole: the core tells it it no longer watches.
    device_.off();
    return code;
  }

 private:
  void watch(int fd) override { lineFd_ = fd; }
  void unwatch() override { lineFd_ = -1; }
  void retryLater() override { nextAttempt_ = clock_.now() + backoff_.next(); }

  bool received(DriverBinding &binding, const std::uint8_t *bytes, std::size_t size) override {
    session_.feed(binding, clock_.now(), bytes, size);
    return !dispatch_.limitReached();
  }

  // The device is set up: only now are the output and the capture made, so
  // that a refused start shows no device to the desktop and empties no file.
  void up(bool again) override {
    nextAttempt_.reset();
    if (again) {
      say("%s is back; reading again", terminalSafe(options_.device).c_str());
      warnOfLineHolders();
      return;
    }
    session_.startRecording(hooks_.captureSource.empty()
                                ? options_.device + " at " + std::to_string(options_.baud) + " baud"
                                : hooks_.captureSource);
    dispatch_.start();
    say("reading %s at %d baud, 8N2; Ctrl-C stops", terminalSafe(options_.device).c_str(),
        options_.baud);
    warnOfLineHolders();
    if (hooks_.onEnabled) hooks_.onEnabled();
  }

  // Under --reconnect a device absent or unusable is waited for, at start
  // as after a loss; without it, the run ends saying why.
  void notUp(LineFault fault, const std::string &lineWhy, bool fresh) override {
    const std::string why = withDriverWords(fault, lineWhy);
    if (!options_.reconnect) throw Failure(why);
    if (!fresh) return;
    if (everLost_)
      say("still waiting: %s", why.c_str());
    else
      say("waiting for %s (--reconnect): %s", terminalSafe(options_.device).c_str(), why.c_str());
  }

  // why is the line's "lost PATH: why".
  void lost(const std::string &why) override {
    session_.deviceLost(device_.binding(), clock_.now());
    if (!options_.reconnect) {
      throw Failure(why +
                    ". Check the cable or USB adapter and start mscmouse again; with "
                    "--reconnect it waits for the device to come back.");
    }
    everLost_ = true;
    say("%s; waiting for it to come back (--reconnect)", why.c_str());
    backoff_.reset();
  }

  void warn(const std::string &text) override { say("%s", text.c_str()); }

  // Reading goes on: a holder that never reads does no harm.
  void warnOfLineHolders() {
    const std::string warning = sharedLineWarning(options_.device, lineHolders(options_.device),
                                                  "mscmouse", programAudience());
    if (!warning.empty()) say("%s", warning.c_str());
  }

  int loop() {
    while (true) {
      std::vector<pollfd> fds{{stopFd(), POLLIN, 0}};
      const int portFd = lineFd_;
      if (portFd >= 0) fds.push_back({portFd, POLLIN, 0});
      const int watchFd = dispatch_.watchFd();
      if (watchFd >= 0) fds.push_back({watchFd, POLLIN, 0});

      std::optional<double> wake = nextAttempt_;
      for (const auto &time : {dispatch_.retryTime(), hooks_.deadline})
        if (time && (!wake || *time < *wake)) wake = time;
      const int timeout = wake ? pollTimeoutUntil(clock_, *wake) : -1;
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
        throw Failure(std::string("poll failed: ") + std::strerror(errno));

      if (stopRequested()) throw RunStopped();
      for (const pollfd &p : fds) {
        if (p.fd == portFd && p.revents) {
          device_.read();
          if (dispatch_.limitReached()) return kExitSuccess;
        } else if (p.fd == watchFd && p.revents) {
          dispatch_.onWatchReady();
        }
      }
      dispatch_.retryIfDue();
      if (nextAttempt_ && clock_.now() >= *nextAttempt_) {
        nextAttempt_.reset();
        if (device_.retry()) retryLater();
      }
      if (hooks_.deadline && clock_.now() >= *hooks_.deadline)
        throw Failure(hooks_.deadlineMessage);
    }
  }

  Session &session_;
  const RunOptions &options_;
  const DeviceHooks &hooks_;
  EventDispatcher &dispatch_;
  const RunClock &clock_;
  LineDevice device_;
  Backoff backoff_;
  int lineFd_ = -1;
  std::optional<double> nextAttempt_;  // set while the device is away
  bool everLost_ = false;
};

}  // namespace

int runDevice(Session &session, const DeviceHooks &hooks) {
  DeviceSession device(session, hooks);
  return device.run();
}

}  // namespace mscmouse
