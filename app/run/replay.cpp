// SPDX-License-Identifier: MIT
// --replay: feeds a capture's chunks through the driver, fast or at its own pace.
#include "replay.hpp"

#include "driver_binding.hpp"
#include "exit_code.hpp"
#include "failure.hpp"
#include "null_port.hpp"
#include "outside_text.hpp"
#include "replay_source.hpp"
#include "stop_request.hpp"

namespace mscmouse {
namespace {

// Waits until the run clock reaches seconds; throws RunStopped on a stop.
void waitUntil(const RunClock &clock, double seconds) {
  do {
    waitFor(-1, 0, pollTimeoutUntil(clock, seconds));
  } while (clock.now() < seconds);
}

// The next chunk; a line not in the format becomes a Failure that says what
// to do, once the lines before it have been fed.
std::optional<CaptureChunk> nextChunk(ChunkSource &chunks) {
  try {
    return chunks.next();
  } catch (const CaptureFormatError &e) {
    // Some reasons end in a question ("is this a binary dump (--raw)?").
    std::string reason = e.what();
    if (reason.back() != '?') reason += '.';
    if (!e.lineAtFault()) throw Failure(reason);
    throw Failure(reason + " Fix or delete that line, or replay a binary dump with --raw.");
  }
}

}  // namespace

int runReplay(Session &session, const ReplaySettings &replay) {
  const RunOptions &options = session.options();
  const std::string &path = replay.path;
  EventDispatcher &dispatch = session.dispatch();
  NullPort port(path);
  DriverBinding device(port.record(), [&](const PointerEvent &event) { dispatch.onPacket(event); });

  const int code = exitCodeOf([&] {
    ReplaySource source(path, replay.raw, options.baud, stopView());
    session.startRecording(path + " at " + std::to_string(options.baud) + " baud");
    const auto setUp = [&] {
      if (!device.configure() || !device.enable())
        throw Failure("the driver refused " + terminalSafe(path));
    };
    setUp();
    dispatch.start();
    const double start = session.clock().now();
    std::optional<double> first;
    while (const std::optional<CaptureChunk> chunk = nextChunk(source.chunks())) {
      // The pace counts from the first chunk, however late in the capture.
      if (!first) first = chunk->seconds;
      if (replay.realtime) waitUntil(session.clock(), start + (chunk->seconds - *first));
      if (stopRequested()) throw RunStopped();
      if (chunk->deviceLost) {
        // As the live run: the pending bytes are dropped when the device is
        // set up again.
        session.deviceLost(device, chunk->seconds);
        setUp();
        continue;
      }
      session.feed(device, chunk->seconds, chunk->bytes.data(), chunk->bytes.size());
      dispatch.retryIfDue();
      if (dispatch.limitReached()) break;
    }
    return kExitSuccess;
  });
  session.end(device, path);
  return code;
}

}  // namespace mscmouse
