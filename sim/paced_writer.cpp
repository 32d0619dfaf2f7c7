// SPDX-License-Identifier: MIT
// Writes bytes to a descriptor at the pace of a serial line, until stopped.
#include "paced_writer.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "line_rate.hpp"

namespace mscmouse::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Short sleeps keep a stop request answered within a few milliseconds.
constexpr auto kLongestSleep = std::chrono::milliseconds(20);
// The lower bound also covers a due time that has already passed, so each wait lasts at least a
// millisecond and a fast line gets several bytes in one write.
constexpr auto kShortestSleep = std::chrono::milliseconds(1);

enum class Wait { Writable, Stopped, ReaderGone };

// The 20 ms poll timeout bounds how long a full descriptor can hide a stop request. After a
// timeout or EINTR, revents is still 0, so the loop goes round and reads stop again.
Wait waitWritable(int fd, const std::atomic<bool> &stop) {
  while (!stop) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 20) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll");
    // A descriptor that is not open stays "ready" for ever; waiting on it
    // again would spin.
    if (p.revents & POLLNVAL) throw std::system_error(EBADF, std::generic_category(), "poll");
    // Tested before POLLOUT because an error can be reported together with it, and a write would
    // then be tried on a dead line.
    if (p.revents & (POLLHUP | POLLERR)) return Wait::ReaderGone;
    if (p.revents & POLLOUT) return Wait::Writable;
  }
  return Wait::Stopped;
}

}  // namespace

WriteEnd writePaced(int fd, const std::vector<std::uint8_t> &bytes, const Pacing &pacing,
                    const std::atomic<bool> &stop) {
  // A zero or negative speed counts as 1, which keeps the division below from giving an infinite
  // or negative byte time.
  const double rate = pacing.speed > 0 ? pacing.speed : 1.0;
  const Clock::time_point start = Clock::now();
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    std::size_t due = bytes.size();
    if (!pacing.fast) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const double byteTime = lineSeconds(1, pacing.baud) / rate;
      // The first byte is due at once, hence the + 1. With a byte time of 9 ms, 20 ms elapsed
      // makes 2 + 1 = 3 bytes due. After a stall the count jumps, and the backlog goes out in one
      // write.
      due = std::min(bytes.size(), static_cast<std::size_t>(elapsed / byteTime) + 1);
      if (due <= sent) {
        // Reckoned from start, not from the last write, so late wake-ups don't add up.
        const auto next = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(sent * byteTime));
        std::this_thread::sleep_until(
            std::clamp(next, Clock::now() + kShortestSleep, Clock::now() + kLongestSleep));
        if (stop) return WriteEnd::Stopped;
        continue;
      }
    }
    switch (waitWritable(fd, stop)) {
      case Wait::Stopped:
        return WriteEnd::Stopped;
      case Wait::ReaderGone:
        return WriteEnd::ReaderGone;
      case Wait::Writable:
        break;
    }
    // The write may take fewer bytes than are due; only those taken are counted, and the rest stay
    // due for the next round.
    const ssize_t n = ::write(fd, bytes.data() + sent, due - sent);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      if (errno == EIO || errno == EPIPE) return WriteEnd::ReaderGone;
      throw std::system_error(errno, std::generic_category(), "write");
    }
    sent += static_cast<std::size_t>(n);
  }
  return WriteEnd::Done;
}

}  // namespace mscmouse::sim
