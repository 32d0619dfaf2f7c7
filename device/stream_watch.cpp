// SPDX-License-Identifier: MIT
// Blocks of the line's bytes scored as they come, with a quicker way back.
#include "stream_watch.hpp"

#include "mscdriver.h"
#include "outside_text.hpp"

namespace mscmouse {

// Drops a half-filled block as well, so bytes heard before the line reopened are never judged
// together with those after it.
void StreamWatch::reset() {
  sound_ = true;
  firstBlock_ = true;
  cause_ = Cause::RateOrProtocol;
  window_.clear();
}

// A block left unfinished waits in window_ for the next call. An early return leaves used just
// past the byte that settled the verdict, so the caller can pass the rest in again under the new
// one.
StreamWatch::Change StreamWatch::take(const std::uint8_t *bytes, std::size_t size,
                                      std::size_t &used) {
  for (used = 0; used < size;) {
    if (sound_) {
      // Fill the block; a chunk may end one block and begin the next.
      const std::size_t room = kWatchBlockBytes - window_.size();
      // With 38 bytes held and 5 arriving, 2 fill the block and it is judged; the other 3 begin
      // the next block, or stay untaken if the verdict turned.
      const std::size_t part = size - used < room ? size - used : room;
      window_.insert(window_.end(), bytes + used, bytes + used + part);
      used += part;
      if (window_.size() == kWatchBlockBytes && judgeBlock()) return Change::BecameUnsound;
    } else {
      window_.push_back(bytes[used++]);
      if (window_.size() > kRecoveryBytes) window_.erase(window_.begin());
      if (judgeRecovery()) return Change::BecameSound;
    }
  }
  return Change::None;
}

bool StreamWatch::judgeBlock() {
  // Cleared whatever the verdict, so a later block cannot be blamed on an "M".
  const bool first = firstBlock_;
  firstBlock_ = false;
  const Framing framing = frameMouseSystems(window_);
  if (!framesAsNoMouse(framing)) {
    window_.clear();
    return false;
  }
  const MicrosoftSigns signs = microsoftSigns(window_);
  // "M" means something only where the line came up.
  cause_ = first && signs.identification ? Cause::MicrosoftMouse : Cause::RateOrProtocol;
  sound_ = false;
  // The recovery window starts from what was just heard.
  window_.erase(window_.begin(), window_.end() - kRecoveryBytes);
  return true;
}

bool StreamWatch::judgeRecovery() {
  // 24 bytes hold at most four whole packets, so the 20 chained bytes asked for here take all
  // four.
  if (frameMouseSystems(window_).chained < kRecoveryPackets * MSC_PACKET_SIZE) return false;
  sound_ = true;
  // Sound blocks are counted from empty: the next one starts with the byte after this verdict.
  window_.clear();
  return true;
}

std::string watchMessage(StreamWatch::Change change, StreamWatch::Cause cause,
                         const std::string &device, int baud, const std::string &freeLine) {
  const std::string path = terminalSafe(device);
  const std::string rate = std::to_string(baud) + " baud";
  switch (change) {
    case StreamWatch::Change::None:
      break;
    case StreamWatch::Change::BecameSound:
      return "the bytes from " + path + " frame as Mouse Systems packets at " + rate +
             " again; its events flow again.";
    case StreamWatch::Change::BecameUnsound: {
      const std::string why =
          cause == StreamWatch::Cause::MicrosoftMouse
              ? "the mouse said \"M\" as the line came up: it is in Microsoft mode (a switch on "
                "the mouse, often marked PC or MSC, picks Mouse Systems)"
              : "most likely the mouse sends at another rate than " + rate +
                    ", or it is in Microsoft mode";
      return "the bytes from " + path + " do not frame as Mouse Systems packets at " + rate + ": " +
             why + ". Its buttons and motion are held back until they do. To find out, " +
             freeLine + " and run: mscmouse --diagnose " + shellWord(device);
    }
  }
  // Reached for Change::None, which has nothing to log.
  return "";
}

}  // namespace mscmouse
