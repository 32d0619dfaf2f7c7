#include "replay.hpp"

#include <poll.h>

#include <vector>

#include "capture_reader.hpp"
#include "failure.hpp"
#include "mouse_device.hpp"
#include "null_port.hpp"
#include "say.hpp"

namespace mscmouse {
namespace {

// Waits until the run clock reaches seconds; false when a signal came.
bool waitUntil(const RunClock &clock, double seconds, SignalPipe &signals) {
  pollfd p{signals.fd(), POLLIN, 0};
  do {
    ::poll(&p, 1, pollTimeoutUntil(clock, seconds));
    if (signals.stopRequested()) return false;
  } while (clock.now() < seconds);
  return true;
}

}  // namespace

int runReplay(Session &session) {
  const RunOptions &options = session.options();
  const std::string &path = options.replay;
  EventDispatcher &dispatch = session.dispatch();
  SignalPipe &signals = session.signals();
  NullPort port(path);
  MouseDevice device(port.record(), [&](const PointerEvent &event) { dispatch.onPacket(event); });

  const int code = exitCodeOf([&] {
    const std::vector<CaptureChunk> chunks =
        options.raw ? readRawDump(path, options.baud) : readCaptureFile(path);
    if (!device.configure() || !device.enable()) throw Failure("the driver refused " + path);
    const double start = session.clock().now();
    for (const CaptureChunk &chunk : chunks) {
      const bool go = options.realtime ? waitUntil(session.clock(), start + chunk.seconds, signals)
                                       : !signals.stopRequested();
      if (!go) {
        say("%s received; stopping", signals.signalName());
        break;
      }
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
