// SPDX-License-Identifier: MIT
// Listening to a line for --diagnose, through the one SerialLine.
#include "line_listener.hpp"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace mscmouse {
namespace {

std::optional<LineErrors> counters(int fd) {
  serial_icounter_struct count{};
  if (::ioctl(fd, TIOCGICOUNT, &count) != 0) return std::nullopt;
  return LineErrors{count.frame, count.parity, count.overrun, count.brk};
}

}  // namespace

LineListener::LineListener(std::string path) : line_(std::move(path), programAudience()) {}

bool LineListener::open() {
  if (line_.open()) return true;
  (line_.fault() == LineFault::Busy ? busyError_ : lineError_) = line_.message();
  return false;
}

bool LineListener::setUp(int baud, LineFacts &facts) {
  LineSettings wanted;
  wanted.baud = baud;
  facts.asked = formatLineSettings(wanted);
  // The hosts' set-up; the report looks at the modem lines itself.
  const bool took = line_.setUp(facts.asked, RefusedModemLines::Ignored);
  if (const std::optional<LineSettings> now = line_.currentSettings())
    facts.took = formatLineSettings(*now);
  if (!took) {
    lineError_ = line_.message();
    return false;
  }
  facts.modemLines = line_.hasModemLines();
  if (facts.modemLines) facts.raised = line_.modemLinesRaised();
  return true;
}

bool LineListener::setRate(int baud) {
  if (!line_.setRate(baud)) return false;
  // A frame under way at the switch arrives as garbage at the new rate:
  // let the line settle before listening.
  line_.flushInput();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  line_.flushInput();
  return true;
}

ListenFacts LineListener::listen(double seconds, int stopFd, ListenProgress *progress) {
  using Clock = std::chrono::steady_clock;
  ListenFacts facts;
  const auto started = Clock::now();
  facts.before = counters(line_.fd());
  const auto window =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The window runs again from the first byte: how much of the stream is
  // judged then depends on the line's rate, not on how late the mouse (or a
  // loaded machine's simulator) began or when this process got to run.
  auto end = started + window;
  std::uint8_t chunk[256];
  const int baud = line_.currentSettings().value_or(LineSettings{}).baud.value_or(0);
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    if (progress != nullptr) {
      progress->update(baud, static_cast<double>(left) / 1000, facts.bytes.size());
      // Woken often enough to keep the line current while nothing comes.
      left = std::min<long long>(left, 250);
    }
    pollfd p[2] = {{line_.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left) + 1) <= 0) continue;
    if (p[1].revents & POLLIN) {
      facts.stopped = true;
      break;
    }
    if (p[0].revents & POLLIN) {
      const ReadResult got = line_.read(chunk, sizeof chunk);
      if (got.kind == ReadResult::Kind::HungUp) break;
      if (facts.bytes.empty() && got.size > 0) end = Clock::now() + window;
      facts.bytes.insert(facts.bytes.end(), chunk, chunk + got.size);
    } else if (line_.hungUp(p[0].revents)) {
      break;
    }
  }
  if (progress != nullptr) progress->clear();
  facts.after = counters(line_.fd());
  facts.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  facts.framing = frameMouseSystems(facts.bytes);
  return facts;
}

}  // namespace mscmouse
