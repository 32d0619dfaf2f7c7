#include "replay.hpp"

#include <vector>

#include "capture_reader.hpp"
#include "failure.hpp"
#include "mouse_device.hpp"
#include "null_port.hpp"
#include "stop_request.hpp"

namespace mscmouse {
namespace {

// Waits until the run clock reaches seconds; throws RunStopped on a stop.
void waitUntil(const RunClock &clock, double seconds) {
  do {
    waitFor(-1, 0, pollTimeoutUntil(clock, seconds));
  } while (clock.now() < seconds);
}

}  // namespace

int runReplay(Session &session) {
  const RunOptions &options = session.options();
  const std::string &path = options.replay;
  EventDispatcher &dispatch = session.dispatch();
  NullPort port(path);
  MouseDevice device(port.record(), [&](const PointerEvent &event) { dispatch.onPacket(event); });

  const int code = exitCodeOf([&] {
    const std::vector<CaptureChunk> chunks =
        options.raw ? readRawDump(path, options.baud) : readCaptureFile(path);
    if (!device.configure() || !device.enable()) throw Failure("the driver refused " + path);
    const double start = session.clock().now();
    for (const CaptureChunk &chunk : chunks) {
      if (options.realtime) waitUntil(session.clock(), start + chunk.seconds);
      if (stopRequested()) throw RunStopped();
      session.feed(device, chunk.seconds, chunk.bytes.data(), chunk.bytes.size());
      dispatch.retryIfDue();
      if (dispatch.limitReached()) break;
    }
    return 0;
  });
  session.end(device, path);
  return code;
}

}  // namespace mscmouse
