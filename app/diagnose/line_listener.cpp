// SPDX-License-Identifier: MIT
#include "line_listener.hpp"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "line_settings.hpp"
#include "stop_request.hpp"

namespace mscmouse {
namespace {

std::optional<LineErrors> counters(int fd) {
  serial_icounter_struct count{};
  if (::ioctl(fd, TIOCGICOUNT, &count) != 0) return std::nullopt;
  return LineErrors{count.frame, count.parity, count.overrun, count.brk};
}

}  // namespace

LineListener::LineListener(std::string path) : path_(std::move(path)) {}

LineListener::~LineListener() {
  if (!fd_) return;
  if (savedModemLines_ >= 0) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIC, &lines);
    lines = savedModemLines_ & (TIOCM_DTR | TIOCM_RTS);
    if (lines != 0) ::ioctl(fd_.get(), TIOCMBIS, &lines);
  }
  ::tcsetattr(fd_.get(), TCSANOW, &saved_);
  forgetLineToRestore(fd_.get());
  ::flock(fd_.get(), LOCK_UN);
}

bool LineListener::open() {
  fd_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_) {
    const std::string reason = std::strerror(errno);
    if (errno == EBUSY)
      busyError_ = path_ + " is busy (" + reason + ")";
    else
      lineError_ = "cannot open " + path_ + ": " + reason;
    return false;
  }
  // Another mscmouse holds this lock while it reads.
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    busyError_ = path_ + " is locked by another reader (" + std::strerror(errno) + ")";
    fd_.reset();
    return false;
  }
  if (::tcgetattr(fd_.get(), &saved_) != 0) {
    lineError_ = "cannot read the line settings of " + path_ + ": " + std::strerror(errno);
    fd_.reset();
    return false;
  }
  // A second stop signal ends the process at once; the line goes back first.
  setLineToRestore(fd_.get(), saved_);
  return true;
}

bool LineListener::setUp(int baud, LineFacts &facts) {
  LineSettings wanted;
  wanted.baud = baud;
  facts.asked = formatLineSettings(wanted);
  termios line = saved_;
  applyLineSettings(line, wanted);
  if (::tcsetattr(fd_.get(), TCSANOW, &line) != 0 || ::tcgetattr(fd_.get(), &line) != 0) {
    lineError_ = "cannot set up " + path_ + " as " + facts.asked + ": " + std::strerror(errno);
    return false;
  }
  const LineSettings took = lineSettingsOf(line);
  facts.took = formatLineSettings(took);
  if (facts.took != facts.asked) {
    lineError_ = path_ + " took " + facts.took + " when asked for " + facts.asked +
                 "; its driver cannot do that rate or framing";
    return false;
  }
  ::tcflush(fd_.get(), TCIFLUSH);
  int lines = 0;
  if (::ioctl(fd_.get(), TIOCMGET, &lines) == 0) {
    facts.modemLines = true;
    savedModemLines_ = lines;
    int raise = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_.get(), TIOCMBIS, &raise);
    facts.raised = ::ioctl(fd_.get(), TIOCMGET, &lines) == 0 &&
                   (lines & (TIOCM_DTR | TIOCM_RTS)) == (TIOCM_DTR | TIOCM_RTS);
  }
  return true;
}

bool LineListener::setRate(int baud) {
  termios line{};
  const auto speed = speedForBaud(baud);
  if (!speed || ::tcgetattr(fd_.get(), &line) != 0) return false;
  ::cfsetispeed(&line, *speed);
  ::cfsetospeed(&line, *speed);
  if (::tcsetattr(fd_.get(), TCSANOW, &line) != 0) return false;
  // A frame under way at the switch arrives as garbage at the new rate:
  // let the line settle before listening.
  ::tcflush(fd_.get(), TCIFLUSH);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::tcflush(fd_.get(), TCIFLUSH);
  return true;
}

ListenFacts LineListener::listen(double seconds, int stopFd) {
  using Clock = std::chrono::steady_clock;
  ListenFacts facts;
  const auto started = Clock::now();
  facts.before = counters(fd_.get());
  const auto window =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The window runs again from the first byte: how much of the stream is
  // judged then depends on the line's rate, not on how late the mouse (or a
  // loaded machine's simulator) began or when this process got to run.
  auto end = started + window;
  std::uint8_t chunk[256];
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    pollfd p[2] = {{fd_.get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left) + 1) <= 0) continue;
    if (p[1].revents & POLLIN) {
      facts.stopped = true;
      break;
    }
    if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    if (!(p[0].revents & POLLIN)) continue;
    const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
    if (n > 0) {
      if (facts.bytes.empty()) end = Clock::now() + window;
      facts.bytes.insert(facts.bytes.end(), chunk, chunk + n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR))
      break;
  }
  facts.after = counters(fd_.get());
  facts.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  facts.framing = frameMouseSystems(facts.bytes);
  return facts;
}

}  // namespace mscmouse
