// SPDX-License-Identifier: MIT
// Watches a line's bytes as they arrive and says when they stop looking
// like a Mouse Systems mouse at the line's rate (a mouse in Microsoft mode,
// or one at another rate), and when they look like one again. The judgement
// is the scorer's of stream_analysis, the one --diagnose uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream_analysis.hpp"

namespace mscmouse {

// While sound, bytes are judged in blocks of this many: about 0.4 s of a
// mouse moving at 1200 baud, and enough that a cut packet at each end of
// the block cannot sink a sound stream.
inline constexpr std::size_t kWatchBlockBytes = 40;
// A block whose score (Framing::score, the share of bytes in packets that
// chain) is below this is not a Mouse Systems mouse at this rate; a sound
// stream with a lost byte now and then scores above 0.8.
inline constexpr double kUnsoundScore = 0.5;
// Once unsound, the last this many bytes are scored on every chunk, so a
// sound stream is let through again after five packets.
inline constexpr std::size_t kRecoveryBytes = 25;

class StreamWatch {
 public:
  enum class Change { None, BecameUnsound, BecameSound };
  enum class Cause {
    MicrosoftMouse,  // the line began with a Microsoft mouse's "M"
    RateOrProtocol,  // at another rate, or a Microsoft mouse that said nothing
  };

  // Takes the next chunk of the line and says whether it changed the verdict.
  Change take(const std::uint8_t *bytes, std::size_t size);

  // False while the stream is not a Mouse Systems mouse at this rate: the
  // host posts none of its events then.
  bool sound() const { return sound_; }
  // Why, as far as the bytes tell; meaningful while not sound.
  Cause cause() const { return cause_; }

  // A line (re)opened: nothing heard yet, presumed sound.
  void reset();

 private:
  void judgeBlock();
  void judgeRecovery();

  bool sound_ = true;
  bool firstBlock_ = true;
  Cause cause_ = Cause::RateOrProtocol;
  ByteStream window_;
};

}  // namespace mscmouse
