// SPDX-License-Identifier: MIT
// --replay: feeds a capture (or with --raw a plain byte dump) through the
// driver chunk by chunk, as fast as possible or with --realtime at its pace.
#pragma once

#include <string>

#include "session.hpp"

namespace mscmouse {

// What only --replay is given.
struct ReplaySettings {
  std::string path;       // the capture, or with raw the byte dump
  bool raw = false;       // a binary dump, paced and stamped by --baud
  bool realtime = false;  // at the capture's pace instead of at once
};

// Replays replay.path. The exit code: kExitSuccess at the end of the
// capture, on a signal or at --count; kExitFailure when the file cannot be
// read. Events carry the capture's own times.
int runReplay(Session &session, const ReplaySettings &replay);

}  // namespace mscmouse
