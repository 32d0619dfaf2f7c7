// SPDX-License-Identifier: MIT
// A token bucket filled at the line's rate, with slack for a reader that
// was held up and for a clock that reads the chunks late.
#include "line_rate_guard.hpp"

#include <algorithm>

#include "line_rate.hpp"

namespace mscmouse {
namespace {

// Twice the rate: a line never carries more, whatever the chunking.
constexpr double kSlack = 2;
// What piles up in the kernel's buffer while a server is busy elsewhere for
// this long is still a mouse's; so is a test writing many packets at once.
constexpr double kStallSeconds = 4;
constexpr double kLeastCapacity = 2048;
// A flood is over once the line has been quiet for about this long.
constexpr double kCalmSeconds = 0.2;

}  // namespace

LineRateGuard::LineRateGuard(int baud)
    : carried_(static_cast<double>(baud) / kBitsPerByte),
      refill_(carried_ * kSlack),
      capacity_(std::max(carried_ * kStallSeconds, kLeastCapacity)),
      calm_(refill_ * kCalmSeconds),
      tokens_(capacity_) {}

LineRateGuard::Verdict LineRateGuard::admit(std::size_t size, double now) {
  if (last_ >= 0 && now > last_) tokens_ = std::min(capacity_, tokens_ + (now - last_) * refill_);
  last_ = now;
  if (flooding_ && tokens_ >= calm_) flooding_ = false;
  const double bytes = static_cast<double>(size);
  if (!flooding_ && bytes <= tokens_) {
    tokens_ -= bytes;
    return Verdict::Take;
  }
  tokens_ = std::max(0.0, tokens_ - bytes);
  if (flooding_) return Verdict::Drop;
  flooding_ = true;
  return Verdict::FloodStarts;
}

}  // namespace mscmouse
