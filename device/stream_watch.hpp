// SPDX-License-Identifier: MIT
// Watches a line's bytes as they arrive and says when they stop looking
// like a Mouse Systems mouse at the line's rate (a mouse in Microsoft mode,
// or one at another rate), and when they look like one again. The judgement
// is the scorer's of stream_analysis, the one --diagnose uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "stream_analysis.hpp"

namespace mscmouse {

// While sound, bytes are judged in blocks of this many: about 0.4 s of a
// mouse moving at 1200 baud, and enough that a cut packet at each end of
// the block cannot sink a sound stream.
inline constexpr std::size_t kWatchBlockBytes = 40;
// A block is judged by the scorer's framesAsNoMouse.
// Once unsound, the last bytes are scored as each one comes, and the stream
// is sound again when they hold this many packets in a row: a mouse is let
// through again at its fourth packet, and noise hardly ever is (four headers
// five bytes apart by chance: about one in a million).
inline constexpr std::size_t kRecoveryPackets = 4;
// Those packets, and the end of one before them.
inline constexpr std::size_t kRecoveryBytes = (kRecoveryPackets + 1) * 5 - 1;

class StreamWatch {
 public:
  enum class Change { None, BecameUnsound, BecameSound };
  enum class Cause {
    MicrosoftMouse,  // the line began with a Microsoft mouse's "M"
    RateOrProtocol,  // at another rate, or a Microsoft mouse that said nothing
  };

  // Takes the line's next bytes up to the first that changes the verdict,
  // or all of them; used says how many it took.
  Change take(const std::uint8_t *bytes, std::size_t size, std::size_t &used);

  // False while the stream is not a Mouse Systems mouse at this rate: the
  // host posts none of its events then.
  bool sound() const { return sound_; }
  // Why, as far as the bytes tell; meaningful while not sound.
  Cause cause() const { return cause_; }

  // A line (re)opened: nothing heard yet, presumed sound.
  void reset();

 private:
  // True when the verdict changed.
  bool judgeBlock();
  bool judgeRecovery();

  bool sound_ = true;
  bool firstBlock_ = true;
  Cause cause_ = Cause::RateOrProtocol;
  ByteStream window_;
};

// Hands a chunk of the line to feed(bytes, size, sound) in pieces cut where
// the verdict changes, each with the verdict its bytes were heard under, and
// calls said(change) after the piece that changed it. The packets a piece
// completes are then posted or held back as that piece's bytes deserve,
// however the line cut its chunks.
template <typename Feed, typename Said>
void watchChunk(StreamWatch &watch, const std::uint8_t *bytes, std::size_t size, Feed feed,
                Said said) {
  while (size > 0) {
    const bool sound = watch.sound();
    std::size_t used = 0;
    const StreamWatch::Change change = watch.take(bytes, size, used);
    feed(bytes, used, sound);
    if (change != StreamWatch::Change::None) said(change);
    bytes += used;
    size -= used;
  }
}

// The one line a host logs when the watch changes its verdict on the line
// at device, read at baud: what is wrong, its likely cause, that events are
// held back, and how to find the answer; freeLine is what the host's user
// does first to let --diagnose have the line ("stop mscmouse",
// "run xinput disable \"Mouse0\""). Empty for Change::None.
std::string watchMessage(StreamWatch::Change change, StreamWatch::Cause cause,
                         const std::string &device, int baud, const std::string &freeLine);

}  // namespace mscmouse
