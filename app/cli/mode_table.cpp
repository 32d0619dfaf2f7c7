// SPDX-License-Identifier: MIT
// The table of modes, filled by the ModeEntry of each mode's file before
// main starts.
#include <algorithm>
#include <cstring>
#include <list>

#include "mode.hpp"

namespace mscmouse {
namespace {

// The rows, kept where a pointer to one stays valid, and the table in order.
struct Rows {
  std::list<Mode> kept;
  std::vector<const Mode *> table;
};

Rows &rows() {
  static Rows instance;
  return instance;
}

// The mode of a DEVICE alone first, then by option, so that --help's order
// needs no list of its own.
bool comesBefore(const Mode *a, const Mode *b) {
  if (a->option == nullptr || b->option == nullptr) return b->option != nullptr;
  return std::strcmp(a->option, b->option) < 0;
}

}  // namespace

ModeEntry::ModeEntry(Mode mode) {
  Rows &all = rows();
  all.kept.push_back(std::move(mode));
  const Mode *row = &all.kept.back();
  all.table.insert(std::upper_bound(all.table.begin(), all.table.end(), row, comesBefore), row);
}

const std::vector<const Mode *> &modeTable() { return rows().table; }

}  // namespace mscmouse
