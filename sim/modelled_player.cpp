// SPDX-License-Identifier: MIT
// Plays a mouse at its own rate into a pty, through the line model, tick by tick.
#include "modelled_player.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "line_rate.hpp"

namespace mscmouse::sim {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(5);
// The line model has paced each tick's bytes already.
constexpr Pacing kUnpaced{1200, 1.0, true};

int readerBaud(int fd, int fallback) {
  termios line{};
  if (::tcgetattr(fd, &line) != 0) return fallback;
  return baudForSpeed(::cfgetispeed(&line)).value_or(fallback);
}

// Asked after every tick, an empty one too: a reader that hangs up while the
// mouse is silent must end the run all the same.
bool readerGone(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
}

}  // namespace

WriteEnd playModelled(int fd, const std::vector<std::uint8_t> &bytes, const ModelledMouse &mouse,
                      int repeat, const std::atomic<bool> &stop) {
  LineModel line(mouse.frame, mouse.baud);
  const int frameBits = 1 + mouse.frame.dataBits + mouse.frame.stopBits;
  std::size_t greetingAt = 0;
  std::size_t at = 0;
  int round = 0;
  auto finished = [&] {
    return greetingAt == mouse.greeting.size() &&
           (bytes.empty() || (repeat != 0 && round >= repeat));
  };
  const Clock::time_point start = Clock::now();
  while (!stop) {
    const double due = std::chrono::duration<double>(Clock::now() - start).count() * mouse.baud;
    while (!finished() && line.sentBits() + frameBits <= due) {
      if (greetingAt < mouse.greeting.size()) {
        line.send({mouse.greeting[greetingAt++]});
        // The mouse greets when it powers up and only then starts to report.
        if (greetingAt == mouse.greeting.size()) line.idle(10 * frameBits);
        continue;
      }
      line.send({bytes[at++]});
      if (at == bytes.size()) {
        at = 0;
        ++round;
      }
    }
    // After the last frame, idle long enough for the slowest receiver.
    if (finished()) line.idle(11 * 400);
    const std::vector<std::uint8_t> batch = line.receive(readerBaud(fd, mouse.baud));
    // A stop cutting the write short is answered by the loop, as a stop
    // between ticks is.
    if (writePaced(fd, batch, kUnpaced, stop) == WriteEnd::ReaderGone || readerGone(fd))
      return WriteEnd::ReaderGone;
    if (finished()) return WriteEnd::Done;
    std::this_thread::sleep_for(kTick);
  }
  return WriteEnd::Stopped;
}

}  // namespace mscmouse::sim
