// SPDX-License-Identifier: MIT
// Scores bytes from a line as Mouse Systems packets and looks for a Microsoft mouse.
#include "stream_analysis.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "mouse_buttons.hpp"

namespace mscmouse {
namespace {

constexpr std::size_t kPacketSize = MSC_PACKET_SIZE;

int move(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::int8_t>(first) + static_cast<std::int8_t>(second);
}

// Widens the framing's ranges of motion to the packet at p, the framing's
// next.
void takeInMotion(Framing &framing, const std::uint8_t *p) {
  const int dx = move(p[MSC_PACKET_X1], p[MSC_PACKET_X2]);
  const int dy = -move(p[MSC_PACKET_Y1], p[MSC_PACKET_Y2]);
  if (std::abs(dx) > kWildMove || std::abs(dy) > kWildMove) ++framing.wild;
  if (framing.packets == 0) {
    framing.minDx = framing.maxDx = dx;
    framing.minDy = framing.maxDy = dy;
  }
  framing.minDx = std::min(framing.minDx, dx);
  framing.maxDx = std::max(framing.maxDx, dx);
  framing.minDy = std::min(framing.minDy, dy);
  framing.maxDy = std::max(framing.maxDy, dy);
}

// What a line read far faster than the mouse sends gives: runs of zeros
// from each start bit, headers with all buttons held and moves of 0 or
// -128.
bool isDegenerate(const std::uint8_t *p) {
  return p[MSC_PACKET_HEADER] == MSC_HEADER_MARK &&
         std::all_of(p + MSC_PACKET_X1, p + kPacketSize, [](std::uint8_t byte) {
           const auto move = static_cast<std::int8_t>(byte);
           return move == 0 || move == std::numeric_limits<std::int8_t>::min();
         });
}

// Below this many bytes a stream says nothing either way.
constexpr std::size_t kFewestBytes = 15;
constexpr double kFramesWellScore = 0.9;
constexpr double kMicrosoftScore = 0.75;

}  // namespace

Framing frameMouseSystems(const ByteStream &bytes) {
  Framing framing;
  framing.bytes = bytes.size();
  std::optional<std::uint32_t> buttons;
  std::size_t lastPacketEnd = 0;
  bool lastWasPacket = false;
  bool lastWasChained = false;  // the previous packet is already counted
  bool skipping = false;
  std::size_t at = 0;
  while (bytes.size() - at >= kPacketSize) {
    if (!isPacketHeader(bytes[at])) {
      if (framing.packets == 0 && at < kPacketSize - 1) {
        ++framing.leading;
        ++framing.skipped;
        ++at;
        continue;
      }
      if (!skipping) ++framing.resyncs;
      skipping = true;
      lastWasPacket = false;
      ++framing.skipped;
      ++at;
      continue;
    }
    const std::uint8_t *p = bytes.data() + at;
    takeInMotion(framing, p);
    const std::uint32_t now = buttonsOfHeader(p[MSC_PACKET_HEADER]);
    if (buttons) framing.buttonsChanged |= now ^ *buttons;
    buttons = now;
    // Two packets in a row vouch for each other, unless one is degenerate.
    const bool degenerate = isDegenerate(p);
    if (degenerate) {
      lastWasPacket = false;
      ++framing.degenerate;
    }
    const bool chained = lastWasPacket && lastPacketEnd == at;
    if (chained) framing.chained += lastWasChained ? kPacketSize : 2 * kPacketSize;
    lastWasChained = chained;
    ++framing.packets;
    lastWasPacket = !degenerate;
    skipping = false;
    at += kPacketSize;
    lastPacketEnd = at;
  }
  framing.trailing = bytes.size() - at;
  return framing;
}

bool framesWell(const Framing &framing) {
  return framing.bytes >= kFewestBytes && framing.score() >= kFramesWellScore;
}

bool framesAsNoMouse(const Framing &framing) {
  const double skipped = framing.skippedShare();
  return skipped >= 0.4 || (skipped >= 0.25 && framing.wildShare() >= 0.5) ||
         framing.degenerateShare() >= 0.5;
}

MicrosoftSigns microsoftSigns(const ByteStream &bytes) {
  MicrosoftSigns signs;
  signs.bytes = bytes.size();
  for (const std::uint8_t byte : bytes) {
    if (byte == 0x00) ++signs.framingErrors;
    if (byte & 0x80) ++signs.highBit;
  }
  // The mouse says "M" once, as DTR and RTS come up, before any packet.
  const std::size_t first = std::min<std::size_t>(bytes.size(), 4);
  signs.identification = std::any_of(bytes.begin(), bytes.begin() + first,
                                     [](std::uint8_t byte) { return byte == 0xcd || byte == 'M'; });
  return signs;
}

bool looksMicrosoft(const MicrosoftSigns &signs) {
  if (signs.identification) return true;
  return signs.bytes >= kFewestBytes && signs.score() >= kMicrosoftScore && signs.framingErrors > 0;
}

const char *protocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::MouseSystems:
      return "mouse-systems";
    case Protocol::Microsoft:
      return "microsoft";
    case Protocol::Unknown:
      break;
  }
  return "unknown";
}

Protocol recognise(bool framesAtChosenRate, std::optional<int> bestBaud,
                   const std::optional<MicrosoftSigns> &at1200) {
  if (framesAtChosenRate || bestBaud) return Protocol::MouseSystems;
  if (at1200 && looksMicrosoft(*at1200)) return Protocol::Microsoft;
  return Protocol::Unknown;
}

std::optional<int> bestBaud(const std::map<int, Framing> &scores) {
  std::optional<int> best;
  for (const auto &[baud, framing] : scores)
    if (framesWell(framing)) best = baud;
  return best;
}

}  // namespace mscmouse
