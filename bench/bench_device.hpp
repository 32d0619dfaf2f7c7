// SPDX-License-Identifier: MIT
// A device record bound to the driver through mscConfig, as a host binds
// it, with a port that always opens. Its sink either checks (it counts the
// events and sums them up) or is trivial (it only reads the event), so that
// the time measured is the decoder's.
#pragma once

#include <cstdint>
#include <memory>

#include "mscdriver.h"

namespace msc::bench {

struct BenchDevice {
  DeviceRecord device;  // first, so the sink's DeviceRecord* leads back here
  PortRecord port;
  std::unique_ptr<ByteRing> ring;
  std::int64_t events = 0;    // checking sink only
  std::int64_t checksum = 0;  // checking sink only

  enum class Sink { kChecking, kTrivial };
  explicit BenchDevice(Sink sink);
  BenchDevice(const BenchDevice &) = delete;
  BenchDevice &operator=(const BenchDevice &) = delete;
};

}  // namespace msc::bench
