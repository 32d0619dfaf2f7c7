// SPDX-License-Identifier: MIT
// --replay: feeds a capture (or with --raw a plain byte dump) through the
// driver chunk by chunk, as fast as possible or with --realtime at its pace.
#pragma once

#include "session.hpp"

namespace mscmouse {

// Replays session.options().replay. The exit code: 0 at the end of the
// capture, on a signal or at --count; 1 when the file cannot be read.
// Events carry the capture's own times; a raw dump is paced and stamped by
// --baud.
int runReplay(Session &session);

}  // namespace mscmouse
