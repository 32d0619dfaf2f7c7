// SPDX-License-Identifier: MIT
// Encodes pointer motion as three-byte Microsoft serial mouse packets, for
// a simulated mouse whose switch is set to MS instead of PC/MSC.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "packet_encoder.hpp"

namespace mscmouse::sim {

using MicrosoftPacket = std::array<std::uint8_t, 3>;

// What a Microsoft mouse sends when DTR and RTS come up.
inline constexpr std::uint8_t kMicrosoftIdentification = 'M';

// Seven data bits per byte: the first has bit 6 set and carries the left and
// right buttons and the top bits of each move, the others bit 6 clear. A
// move is clamped to -128..127; the middle button has no bit.
MicrosoftPacket encodeMicrosoftPacket(const Step &step);

std::vector<std::uint8_t> encodeMicrosoftSteps(const std::vector<Step> &steps);

}  // namespace mscmouse::sim
