/*
 * Replays a recorded or raw byte stream through the driver. The whole input is first read into
 * time-stamped chunks; each is then fed to a MouseDevice on a NullPort, whose handler passes the
 * decoded packets to the dispatcher. Failures inside the run become its exit code, so the session
 * is ended the same way after an error as after a full replay.
 */
#include "replay.hpp"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "capture_format.hpp"
#include "diagnostics.hpp"
#include "line_rate.hpp"
#include "mouse_device.hpp"
#include "null_port.hpp"
#include "session_steps.hpp"

namespace mscmouse {
namespace {

std::ifstream openInput(const std::string &path, std::ios::openmode mode) {
  std::ifstream in(path, mode);
  if (!in)
    throw Failure("cannot read the capture " + path + ": " + std::strerror(errno) +
                  ". Check the file name.");
  // A directory opens like an empty file; replaying it would look like success.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    throw Failure("cannot read the capture " + path +
                  ": it is a directory. Give the capture file inside it.");
  return in;
}

// Words errno as it stands at the call, so call it straight after the failed read, before another
// library call can change it.
Failure readFailure(const std::string &path) {
  return Failure("cannot read the capture " + path + ": " + std::strerror(errno) +
                 ". Check the file and the disk it is on.");
}

// Runs read on the open capture; a read error, whether the stream reports it
// or throws it, becomes a Failure naming the file.
template <typename Read>
auto readingCapture(std::ifstream &in, const std::string &path, Read read) {
  try {
    auto result = read(in);
    // Only bad() counts as an error: reaching the end of the file sets the eof and fail bits in
    // normal reading.
    if (in.bad()) throw readFailure(path);
    return result;
  } catch (const std::ios_base::failure &) {
    throw readFailure(path);
  }
}

// A raw dump goes in as the line would have delivered it: about 10 ms of
// bytes per chunk, each stamped with the time its last byte arrived.
std::vector<CaptureChunk> readRawDump(const std::string &path, int baud) {
  std::ifstream in = openInput(path, std::ios::binary);
  // istreambuf_iterator takes the bytes as they are, where istream_iterator would skip whitespace.
  const std::vector<std::uint8_t> bytes = readingCapture(in, path, [](std::ifstream &file) {
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
  });
  // The division gives the bytes in a hundredth of a second, rounded down. At 10 bits a byte, 1200
  // baud gives 1, but 300 baud gives 0; the minimum of 1 keeps the loop below advancing.
  const std::size_t perChunk = std::max<std::size_t>(1, baud / (sim::kBitsPerByte * 100));
  std::vector<CaptureChunk> chunks;
  for (std::size_t at = 0; at < bytes.size(); at += perChunk) {
    // The last chunk may be shorter: 10 bytes at 4 per chunk split into 0-4, 4-8 and 8-10. The end
    // offset also sets the time stamp.
    const std::size_t end = std::min(bytes.size(), at + perChunk);
    chunks.push_back({sim::lineSeconds(end, baud), {bytes.begin() + at, bytes.begin() + end}});
  }
  return chunks;
}

std::vector<CaptureChunk> readCaptureFile(const std::string &path) {
  std::ifstream in = openInput(path, std::ios::in);
  try {
    return readingCapture(in, path,
                          [&path](std::ifstream &file) { return readCapture(file, path); });
  } catch (const CaptureFormatError &e) {
    throw Failure(std::string(e.what()) +
                  ". Fix or delete that line, or replay a binary dump "
                  "with --raw.");
  }
}

// Waits until the run clock reaches seconds; false when a signal came.
bool waitUntil(const RunClock &clock, double seconds, SignalPipe &signals) {
  pollfd p{signals.fd(), POLLIN, 0};
  // Polls at least once even when the time has already passed, so a replay running late still
  // notices a signal. The result of poll is not needed: an early or interrupted wake-up just goes
  // round again.
  do {
    ::poll(&p, 1, pollTimeoutUntil(clock, seconds));
    if (signals.stopRequested()) return false;
  } while (clock.now() < seconds);
  return true;
}

}  // namespace

int runReplay(const ReplayRun &run, EventDispatcher &dispatch, Stats &stats, SignalPipe &signals,
              const RunClock &clock, CaptureWriter *recorder) {
  NullPort port(run.path);
  // Declared after port and so destroyed before it: the device's destructor may still disable the
  // driver through the port's record.
  MouseDevice device(port.record(), [&](const PointerEvent &event) { dispatch.onPacket(event); });

  const int code = exitCodeOf([&] {
    // Read in full before the driver is enabled, so an unreadable file or malformed line ends the
    // run before any packet is dispatched.
    const std::vector<CaptureChunk> chunks =
        run.raw ? readRawDump(run.path, run.baud) : readCaptureFile(run.path);
    if (!device.configure() || !device.enable()) throw Failure("the driver refused " + run.path);
    // Taken after loading, so the time spent reading the file does not eat into the pace.
    const double start = clock.now();
    for (const CaptureChunk &chunk : chunks) {
      // With start at 3.0, a chunk stamped 0.25 waits until 3.25 on the run clock. Without
      // realtime, only a pending stop is checked.
      const bool go = run.realtime ? waitUntil(clock, start + chunk.seconds, signals)
                                   : !signals.stopRequested();
      if (!go) {
        say("%s received; stopping", signals.signalName());
        break;
      }
      feedChunk(chunk.seconds, chunk.bytes.data(), chunk.bytes.size(), device, dispatch, stats,
                recorder);
      dispatch.retryIfDue();
      // Checked after the feed, so the chunk that reaches the limit has been handed over whole.
      if (dispatch.limitReached()) break;
    }
    return 0;
  });
  endSession(dispatch, device, stats, run.printStats, run.path);
  return code;
}

}  // namespace mscmouse
