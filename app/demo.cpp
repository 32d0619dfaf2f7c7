/*
 * Plays a scripted mouse into one end of a new pseudo-terminal from a second thread, while
 * runDevice reads the other end by its path like a serial device. The script's length sets both
 * the event limit and the deadline. Writing starts from the onEnabled hook, and the thread is
 * joined before the pseudo-terminal goes.
 */
#include "demo.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "device_session.hpp"
#include "diagnostics.hpp"
#include "line_rate.hpp"
#include "motion_script.hpp"
#include "paced_writer.hpp"
#include "pty_master.hpp"

namespace mscmouse {
namespace {

// Time beyond the script's own length before the demo gives up.
constexpr double kSlack = 5.0;

// Joins the writer on every way out.
class MouseThread {
 public:
  ~MouseThread() { stop(); }
  void start(int fd, std::vector<std::uint8_t> bytes, sim::Pacing pacing) {
    // The thread owns its copy of the bytes. Assigning over a thread that is still joinable would
    // terminate the program, so stop() must come before a second start().
    thread_ = std::thread([this, fd, bytes = std::move(bytes), pacing] {
      sim::writePaced(fd, bytes, pacing, stop_);
    });
  }
  void stop() {
    // Raised before the join, as writePaced is handed this flag. A second call, such as the
    // destructor's after runDemo's own, finds nothing to join.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int runDemo(const DemoRun &run, EventDispatcher &dispatch, Stats &stats, SignalPipe &signals,
            const RunClock &clock) {
  std::unique_ptr<sim::PtyMaster> pty;
  std::unique_ptr<CaptureWriter> recorder;
  try {
    pty = std::make_unique<sim::PtyMaster>();
    if (!run.recordPath.empty())
      recorder = std::make_unique<CaptureWriter>(
          run.recordPath, "the demo's simulated mouse on " + pty->slavePath());
  } catch (const std::exception &e) {
    say("demo: %s", e.what());
    return 1;
  }
  const std::vector<sim::Step> script = sim::makeScript(sim::Script::Tour);
  const std::uint64_t packets = script.size();
  const double seconds = sim::lineSeconds(packets * 5, run.baud);
  say("demo: a simulated Mouse Systems mouse draws a circle and a square, clicks each button "
      "and drags: %llu packets, about %.1f s at %d baud, on %s",
      static_cast<unsigned long long>(packets), seconds, run.baud, pty->slavePath().c_str());

  // For a script of 300 packets, a limit of 10 gives 10, while 1000 or no limit gives 300.
  dispatch.setLimit(std::min(packets, run.limit.value_or(packets)));
  // Declared after pty, so that an exception joins the writer before the descriptor it writes to
  // is closed.
  MouseThread mouse;
  DeviceRun device;
  device.path = pty->slavePath();
  device.baud = run.baud;
  device.printStats = true;
  device.onEnabled = [&] {
    mouse.start(pty->fd(), sim::encodeSteps(script), sim::Pacing{run.baud, 1.0, false});
  };
  // For a script of 12.7 s the deadline is 17.7 s from now; the message, cut to whole seconds,
  // says 17.
  device.deadline = clock.now() + seconds + kSlack;
  device.deadlineMessage = "demo: not every packet arrived within " +
                           std::to_string(static_cast<int>(seconds + kSlack)) +
                           " s; the machine may be too busy. Try again.";
  const int code = runDevice(device, dispatch, stats, signals, clock, recorder.get());
  mouse.stop();
  return code;
}

}  // namespace mscmouse
