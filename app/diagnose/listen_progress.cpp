// SPDX-License-Identifier: MIT
// The progress line of --diagnose's listening, on a terminal only.
#include "listen_progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace mscmouse {
namespace {

constexpr auto kEvery = std::chrono::milliseconds(250);
// Back to the start of the line, and erase what is left of the last one.
constexpr const char kRewind[] = "\r\x1b[K";

}  // namespace

ListenProgress::ListenProgress(bool shown) : shown_(shown && ::isatty(STDERR_FILENO) == 1) {}

ListenProgress::~ListenProgress() { clear(); }

void ListenProgress::update(int baud, double secondsLeft, std::size_t bytes) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (showing_ && now - last_ < kEvery) return;
  last_ = now;
  showing_ = true;
  const long left = std::lround(std::ceil(std::max(secondsLeft, 0.0)));
  std::fprintf(stderr, "%smscmouse: listening at %d baud: %ld s left, %zu byte%s so far", kRewind,
               baud, left, bytes, bytes == 1 ? "" : "s");
  std::fflush(stderr);
}

void ListenProgress::clear() {
  if (!showing_) return;
  std::fputs(kRewind, stderr);
  std::fflush(stderr);
  showing_ = false;
}

}  // namespace mscmouse
