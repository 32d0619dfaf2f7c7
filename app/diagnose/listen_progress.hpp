// SPDX-License-Identifier: MIT
// A sign of life while --diagnose listens: one line on a terminal, rewritten
// in place, saying how long is left and what has come; nothing anywhere else.
#pragma once

#include <chrono>
#include <cstddef>

namespace mscmouse {

class ListenProgress {
 public:
  // Shown only when shown is true and stderr is a terminal: a pipe or a log
  // gets no carriage returns, and a JSON report no extra line.
  explicit ListenProgress(bool shown);
  ~ListenProgress();
  ListenProgress(const ListenProgress &) = delete;
  ListenProgress &operator=(const ListenProgress &) = delete;

  // At most four times a second; the first call of a listen always shows.
  void update(int baud, double secondsLeft, std::size_t bytes);
  // Takes the line away, so that what is said next starts on a clean line.
  void clear();

 private:
  bool shown_;
  bool showing_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace mscmouse
