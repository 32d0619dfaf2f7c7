// The steps that reading a device and replaying a capture share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "capture_writer.hpp"
#include "event_dispatch.hpp"
#include "mouse_device.hpp"
#include "stats.hpp"

namespace mscmouse {

// Records, counts and decodes one chunk, its events stamped with seconds.
void feedChunk(double seconds, const std::uint8_t *bytes, std::size_t size, MouseDevice &device,
               EventDispatcher &dispatch, Stats &stats, CaptureWriter *recorder);

// The exit code of body; a Failure or OutputError it throws is told to the
// person and gives 1.
int exitCodeOf(const std::function<int()> &body);

// The clean-up on every way out: release the output's buttons, disable the
// device, then print the stats if asked.
void endSession(EventDispatcher &dispatch, MouseDevice &device, Stats &stats, bool printStats,
                const std::string &source);

}  // namespace mscmouse
