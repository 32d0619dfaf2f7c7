// SPDX-License-Identifier: MIT
// The stop as the layers below the run see it: a wait that gives way to a
// stop signal, and a socket cut when the clean-up after a stop hangs on it.
// The run layer owns the signals and hands this in.
#pragma once

#include <functional>
#include <utility>

namespace mscmouse {

// A socket registered to be cut at a stop, for as long as this lives.
class SocketCut {
 public:
  SocketCut() = default;
  explicit SocketCut(std::function<void()> release) : release_(std::move(release)) {}
  SocketCut(SocketCut &&other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  SocketCut &operator=(SocketCut &&other) noexcept {
    if (this != &other) {
      reset();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  SocketCut(const SocketCut &) = delete;
  SocketCut &operator=(const SocketCut &) = delete;
  ~SocketCut() { reset(); }

  void reset() {
    if (release_) std::exchange(release_, nullptr)();
  }

 private:
  std::function<void()> release_;
};

class StopView {
 public:
  virtual bool stopRequested() const = 0;
  // Waits up to timeoutMs (-1: for ever) for events on fd (-1: none, a
  // pause). True when fd is ready, false on time-out; throws RunStopped when
  // a stop signal comes.
  virtual bool waitFor(int fd, short events, int timeoutMs = -1) const = 0;
  // Has fd shut down when the clean-up after a stop blocks on it too long,
  // so that the call blocked on it fails. Throws Failure when no more
  // sockets can be registered.
  virtual SocketCut cutAtStop(int fd) const = 0;

 protected:
  ~StopView() = default;
};

}  // namespace mscmouse
