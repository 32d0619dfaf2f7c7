// SPDX-License-Identifier: MIT
// What a stream of bytes from a serial line looks like: how well it frames
// as five-byte Mouse Systems packets, and how much it looks like a
// Microsoft mouse's 7-bit frames read as 8-bit bytes. Pure functions of the
// bytes, so each verdict rests on something a table test can pin down.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mscmouse {

using ByteStream = std::vector<std::uint8_t>;

struct Framing {
  std::size_t bytes = 0;
  std::size_t packets = 0;
  std::size_t skipped = 0;           // bytes passed over looking for a header
  std::size_t resyncs = 0;           // runs of skipped bytes after the first packet's start
  std::size_t chained = 0;           // bytes in packets that the next packet follows at once
  std::size_t leading = 0;           // up to four bytes before the first header: a packet's end
  std::size_t trailing = 0;          // the last bytes, fewer than a packet
  std::size_t wild = 0;              // packets with a move no mouse makes in one packet
  std::size_t degenerate = 0;        // packets of a line read far faster than it is sent
  std::uint32_t buttonsChanged = 0;  // driver mask of buttons seen to change
  int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;  // over all packets, dy downward

  // The share of bytes in packets followed at once by another packet: near 1
  // for a mouse at the right rate, low for noise, where headers are rare and
  // the bytes after one seldom end where the next header is. Bytes cut off
  // by the start or the end of listening are not counted.
  double score() const {
    const std::size_t counted = bytes - leading - trailing;
    return counted == 0 ? 0.0 : static_cast<double>(chained) / counted;
  }

  // The share of bytes passed over looking for a header, not counting those
  // cut off by the start or the end of listening: 0 for a mouse at the right
  // rate, however its packets are spaced, 1 for bytes that frame nothing.
  double skippedShare() const {
    const std::size_t counted = bytes - leading - trailing;
    return counted == 0 ? 0.0 : static_cast<double>(skipped - leading) / counted;
  }
  // The shares of packets that are wild, and that are degenerate.
  double wildShare() const { return packets == 0 ? 0.0 : static_cast<double>(wild) / packets; }
  double degenerateShare() const {
    return packets == 0 ? 0.0 : static_cast<double>(degenerate) / packets;
  }
};

// A move of more than this on one axis in one packet (two readings) is no
// hand's: a mouse sends a packet every 40 ms or sooner while it moves.
inline constexpr int kWildMove = 200;

// Frames the stream as the driver does: a header byte (0x80..0x87) and four
// bytes, else skip one byte.
Framing frameMouseSystems(const ByteStream &bytes);

// True when the stream is a Mouse Systems mouse at the reader's rate.
bool framesWell(const Framing &framing);

// True when a stretch of a stream is no Mouse Systems mouse at the reader's
// rate: most bytes passed over (a Microsoft mouse, whose bytes frame no
// packet, or a wrong rate: 0.4 or more), many passed over and most packets
// wild (0.25 and 0.5, as a wrong rate whose bytes hold headers gives), or
// most packets degenerate. A mouse with a stray byte after every packet, as
// bad a line as still works, passes over 0.17, and one that moves fast has
// wild packets but passes over none.
bool framesAsNoMouse(const Framing &framing);

struct MicrosoftSigns {
  std::size_t bytes = 0;
  std::size_t framingErrors = 0;  // 0x00: a stop bit that sampled low
  std::size_t highBit = 0;        // bit 7 set: the 7N1 stop bit read as data
  bool identification = false;    // "M" read as 8 bits (0xcd), or as 7 (0x4d), first

  // The share of bytes that a 7N1 stream read as 8N2 gives: 0x00 or bit 7 set.
  double score() const {
    return bytes == 0 ? 0.0 : static_cast<double>(framingErrors + highBit) / bytes;
  }
};

MicrosoftSigns microsoftSigns(const ByteStream &bytes);

// True when the stream looks like a Microsoft mouse read at its own rate.
bool looksMicrosoft(const MicrosoftSigns &signs);

enum class Protocol { MouseSystems, Microsoft, Unknown };

// "mouse-systems", "microsoft", "unknown": the names the report uses.
const char *protocolName(Protocol protocol);

// A stream that frames at the chosen rate, or at the best rate found, is
// Mouse Systems; else a Microsoft mouse shows itself at 1200, its only rate.
Protocol recognise(bool framesAtChosenRate, std::optional<int> bestBaud,
                   const std::optional<MicrosoftSigns> &at1200);

// The highest rate whose stream frames well. A reader slower than the mouse
// samples a few bits of each of its frames, and a steady mouse's repeating
// packets then alias into packets that frame as well as the true rate's; a
// reader faster than the mouse splits each frame at its start bits, and
// that frames at no rate.
std::optional<int> bestBaud(const std::map<int, Framing> &scores);

}  // namespace mscmouse
