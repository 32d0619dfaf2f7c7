// SPDX-License-Identifier: MIT
// Reads a serial mouse until stopped, getting a lost device back with --reconnect.
#include "device_session.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "backoff.hpp"
#include "exit_code.hpp"
#include "failure.hpp"
#include "line_messages.hpp"
#include "mouse_device.hpp"
#include "outside_text.hpp"
#include "say.hpp"
#include "serial_port.hpp"
#include "stop_request.hpp"

namespace mscmouse {
namespace {

constexpr std::size_t kReadSize = 4096;
// A mouse line never fills this many reads between two polls; a stream that
// does must not keep signals and timers waiting.
constexpr int kReadsPerWake = 8;

class DeviceSession {
 public:
  DeviceSession(Session &session, const DeviceHooks &hooks)
      : session_(session),
        options_(session.options()),
        hooks_(hooks),
        dispatch_(session.dispatch()),
        clock_(session.clock()),
        port_(options_.device, options_.baud),
        device_(port_.record(), [this](const PointerEvent &event) { dispatch_.onPacket(event); }) {}

  int run() {
    const int code = exitCodeOf([this] {
      // Under --reconnect a device absent or unusable at start is waited
      // for, as a lost one is.
      if (!options_.reconnect) {
        bringUp();
        up();
        return loop();
      }
      if (tryBringUp())
        up();
      else
        nextAttempt_ = clock_.now() + backoff_.next();
      return loop();
    });
    session_.end(device_, options_.device);
    return code;
  }

 private:
  // Configure and enable; throws Failure saying why not.
  void bringUp() {
    if (!device_.configure()) throw Failure(failureText("cannot configure"));
    if (!device_.enable()) throw Failure(failureText("cannot enable"));
    if (port_.settingsFailed()) throw Failure(port_.failure());
  }

  // The device is set up: only now are the output and the capture made, so
  // that a refused start shows no device to the desktop and empties no file.
  void up() {
    if (everUp_) {
      say("%s is back; reading again", terminalSafe(options_.device).c_str());
      warnOfLineHolders();
      return;
    }
    everUp_ = true;
    session_.startRecording(hooks_.captureSource.empty()
                                ? options_.device + " at " + std::to_string(options_.baud) + " baud"
                                : hooks_.captureSource);
    dispatch_.start();
    say("reading %s at %d baud, 8N2; Ctrl-C stops", terminalSafe(options_.device).c_str(),
        options_.baud);
    warnOfLineHolders();
    if (hooks_.onEnabled) hooks_.onEnabled();
  }

  // Reading goes on: a holder that never reads does no harm.
  void warnOfLineHolders() {
    const std::string warning = sharedLineWarning(options_.device, lineHolders(options_.device),
                                                  "mscmouse", programAudience());
    if (!warning.empty()) say("%s", warning.c_str());
  }

  // Once per reason: a replugged adapter that comes back unreadable should
  // say why, and a device absent at start what is awaited.
  void sayWaiting(const std::string &reason) {
    if (reason == lastRetryFailure_) return;
    lastRetryFailure_ = reason;
    if (everUp_)
      say("still waiting: %s", reason.c_str());
    else
      say("waiting for %s (--reconnect): %s", terminalSafe(options_.device).c_str(),
          reason.c_str());
  }

  std::string failureText(const char *what) const {
    return port_.failure().empty()
               ? std::string(what) + " the mouse on " + terminalSafe(options_.device)
               : port_.failure();
  }

  bool tryBringUp() {
    struct stat info {};
    // The driver reports every failed open; ask it only once the port opens,
    // so a long wait does not repeat its message at every attempt.
    if (::stat(options_.device.c_str(), &info) != 0) {
      // After a loss, its message has said that mscmouse waits.
      if (!everUp_)
        sayWaiting(std::string("it is not there (") + std::strerror(errno) +
                   "); plug the mouse or its adapter in");
      return false;
    }
    try {
      if (!port_.probe()) throw Failure(port_.failure());
      bringUp();
      lastRetryFailure_.clear();
      return true;
    } catch (const Failure &e) {
      device_.disable();
      sayWaiting(e.what());
      return false;
    }
  }

  int loop() {
    while (true) {
      std::vector<pollfd> fds{{stopFd(), POLLIN, 0}};
      const int portFd = device_.enabled() ? port_.fd() : -1;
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
          const std::optional<std::string> lostReason = readPort(p.revents);
          if (dispatch_.limitReached()) return kExitSuccess;
          if (lostReason) {
            deviceLost(*lostReason);
            backoff_.reset();
            nextAttempt_ = clock_.now() + backoff_.next();
          }
        } else if (p.fd == watchFd && p.revents) {
          dispatch_.onWatchReady();
        }
      }
      dispatch_.retryIfDue();
      if (nextAttempt_ && clock_.now() >= *nextAttempt_) {
        if (tryBringUp()) {
          up();
          nextAttempt_.reset();
        } else {
          nextAttempt_ = clock_.now() + backoff_.next();
        }
      }
      if (hooks_.deadline && clock_.now() >= *hooks_.deadline)
        throw Failure(hooks_.deadlineMessage);
    }
  }

  // Reads what has arrived, at most kReadsPerWake chunks, then lets the loop
  // poll again; the line's message when the device is gone.
  std::optional<std::string> readPort(short revents) {
    std::uint8_t buffer[kReadSize];
    bool readAny = false;
    SerialLine &line = port_.line();
    for (int reads = 0; reads < kReadsPerWake; ++reads) {
      const ReadResult got = line.read(buffer, sizeof buffer);
      if (got.kind == ReadResult::Kind::Nothing) break;
      if (got.kind == ReadResult::Kind::HungUp) return line.message();
      readAny = true;
      session_.feed(device_, clock_.now(), buffer, got.size);
      if (dispatch_.limitReached()) return std::nullopt;
    }
    if (!readAny && line.hungUp(revents)) return line.message();
    return std::nullopt;
  }

  // lost is the line's "lost PATH: why".
  void deviceLost(const std::string &lost) {
    session_.deviceLost(device_, clock_.now());
    if (!options_.reconnect) {
      throw Failure(lost +
                    ". Check the cable or USB adapter and start mscmouse again; with "
                    "--reconnect it waits for the device to come back.");
    }
    say("%s; waiting for it to come back (--reconnect)", lost.c_str());
  }

  Session &session_;
  const RunOptions &options_;
  const DeviceHooks &hooks_;
  EventDispatcher &dispatch_;
  const RunClock &clock_;
  SerialPort port_;
  MouseDevice device_;
  Backoff backoff_;
  std::optional<double> nextAttempt_;  // set while the device is away
  bool everUp_ = false;
  std::string lastRetryFailure_;
};

}  // namespace

int runDevice(Session &session, const DeviceHooks &hooks) {
  DeviceSession device(session, hooks);
  return device.run();
}

}  // namespace mscmouse
