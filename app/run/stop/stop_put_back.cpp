// SPDX-License-Identifier: MIT
// The lines a stop puts back: a lock-free table that SerialLine fills and
// empties through the OpenLineWatch it is given.
#include "stop_put_back.hpp"

#include <atomic>

#include "open_line_watch.hpp"

namespace mscmouse {
namespace {

// A slot is free, being filled or emptied (changing), holds a line (held),
// or is being put back by a stop handler. Handlers read only slots they took
// from held to putting back, whose fields were written before held was
// stored; a close waits for a handler running on another thread to let go,
// so that no handler touches the descriptor once it is closed and its number
// may belong to another file.
enum SlotState : int { kFree, kChanging, kHeld, kPuttingBack };
struct SavedLine {
  std::atomic<int> state{kFree};
  int fd = -1;
  termios line{};
  int modemLines = -1;
};
SavedLine savedLines[kStopPutBackLines];

static_assert(std::atomic<int>::is_always_lock_free, "the stop handler reads these");

class StopTable final : public OpenLineWatch {
 public:
  int opened(int fd, const termios &saved, int modemLines) noexcept override {
    for (int slot = 0; slot < kStopPutBackLines; ++slot) {
      SavedLine &entry = savedLines[slot];
      int expected = kFree;
      if (!entry.state.compare_exchange_strong(expected, kChanging)) continue;
      entry.fd = fd;
      entry.line = saved;
      entry.modemLines = modemLines;
      entry.state.store(kHeld);
      return slot;
    }
    return -1;
  }

  void closing(int slot) noexcept override {
    SavedLine &entry = savedLines[slot];
    for (int expected = kHeld; !entry.state.compare_exchange_weak(expected, kChanging);
         expected = kHeld) {
    }
    entry.fd = -1;
    entry.state.store(kFree);
  }

  int capacity() const noexcept override { return kStopPutBackLines; }
};

StopTable table;

}  // namespace

void watchLinesForStop() { watchOpenLines(&table); }

void putBackAllForStop() noexcept {
  for (SavedLine &entry : savedLines) {
    int expected = kHeld;
    // A slot in another state has nothing put back yet, or is being put
    // back by its close or by another handler.
    if (!entry.state.compare_exchange_strong(expected, kPuttingBack)) continue;
    putBackLine(entry.fd, entry.line, entry.modemLines);
    entry.state.store(kHeld);
  }
}

}  // namespace mscmouse
