// SPDX-License-Identifier: MIT
// The stop signals' handlers, the backstop timer and the sockets it cuts.
#include "stop_request.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <system_error>

#include "exit_codes.hpp"
#include "failure.hpp"
#include "stop_put_back.hpp"

namespace mscmouse {
namespace {

// SIGHUP comes when the terminal or ssh session that started mscmouse goes
// away; like the others it must still put the line back and release buttons.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// After a stop, the blocking sockets are cut at this point and the process
// ends, line put back, at the next; together within a second.
constexpr long kCutAfterNs = 500'000'000;
constexpr long kEndAfterNs = 400'000'000;
constexpr int kMaxSockets = 4;

// Everything the handlers touch: lock-free atomics and data written before
// the descriptor that guards it.
std::atomic<int> lastSignal{0};
std::atomic<int> pipeRead{-1};
std::atomic<int> pipeWrite{-1};
std::atomic<bool> timerMade{false};
std::atomic<bool> socketsCut{false};
std::atomic<int> sockets[kMaxSockets] = {-1, -1, -1, -1};
timer_t backstop{};

void armBackstop(long nanoseconds) {
  if (!timerMade.load()) return;
  itimerspec when{};
  when.it_value.tv_nsec = nanoseconds;
  timer_settime(backstop, 0, &when, nullptr);
}

extern "C" void onStopSignal(int signal) {
  const int saved = errno;
  if (lastSignal.exchange(signal) != 0) {
    // The second stop: the person does not want to wait for the clean-up.
    putBackAllForStop();
    ::_exit(kExitSuccess);
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(pipeWrite.load(), &byte, 1);
  armBackstop(kCutAfterNs);
  errno = saved;
}

extern "C" void onBackstop(int) {
  if (lastSignal.load() == 0) return;
  const int saved = errno;
  if (!socketsCut.exchange(true)) {
    for (std::atomic<int> &socket : sockets) {
      const int fd = socket.load();
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    armBackstop(kEndAfterNs);
    errno = saved;
    return;
  }
  putBackAllForStop();
  ::_exit(kExitSuccess);
}

void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call blocked when the signal comes returns EINTR, and
  // the code around it looks at the stop.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

class SignalStopView final : public StopView {
 public:
  bool stopRequested() const override { return mscmouse::stopRequested(); }
  bool waitFor(int fd, short events, int timeoutMs) const override {
    return mscmouse::waitFor(fd, events, timeoutMs);
  }
  SocketCut cutAtStop(int fd) const override {
    for (std::atomic<int> &socket : sockets) {
      int expected = -1;
      if (socket.compare_exchange_strong(expected, fd))
        return SocketCut([&socket] { socket.store(-1); });
    }
    // A socket left out would hold a stop up with nothing to cut it.
    throw Failure("cannot watch descriptor " + std::to_string(fd) + " for a stop: all " +
                  std::to_string(kMaxSockets) +
                  " places are taken, which is a fault in mscmouse; please report it.");
  }
};

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot create the signal pipe");
  // Above 0-2 even when those were closed at start: events written to a
  // closed standard output must fail, not go into this pipe.
  for (int &fd : fds) {
    if (fd > 2) continue;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    if (moved < 0)
      throw std::system_error(errno, std::generic_category(), "cannot create the signal pipe");
    fd = moved;
  }
  pipeRead = fds[0];
  pipeWrite = fds[1];
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  timerMade = ::timer_create(CLOCK_MONOTONIC, &event, &backstop) == 0;
  handle(SIGALRM, onBackstop);
  for (const int signal : kStopSignals) handle(signal, onStopSignal);
  std::signal(SIGPIPE, SIG_IGN);
  // From now on every line the program opens is one a stop puts back.
  watchLinesForStop();
}

StopSignals::~StopSignals() {
  for (const int signal : kStopSignals) std::signal(signal, SIG_DFL);
  if (timerMade.exchange(false)) ::timer_delete(backstop);
  std::signal(SIGALRM, SIG_DFL);
  ::close(pipeRead.exchange(-1));
  ::close(pipeWrite.exchange(-1));
  lastSignal = 0;
  socketsCut = false;
}

bool stopRequested() { return lastSignal.load() != 0; }

const char *stopSignalName() {
  switch (lastSignal.load()) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
}

int stopFd() { return pipeRead.load(); }

bool waitFor(int fd, short events, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (stopRequested()) throw RunStopped();
    int left = timeoutMs;
    if (timeoutMs > 0) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      left = ms > 0 ? static_cast<int>(ms) : 0;
    }
    pollfd fds[] = {{fd, events, 0}, {stopFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, left);
    if (stopRequested()) throw RunStopped();
    if (ready < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll failed");
    if (ready > 0 && fds[0].revents != 0) return true;
    if (ready == 0 && timeoutMs >= 0) return false;
  }
}

const StopView &stopView() {
  static const SignalStopView view;
  return view;
}

}  // namespace mscmouse
