// SPDX-License-Identifier: MIT
// --demo: plays a simulated mouse on a new pseudo-terminal and reads it like a device.
#include "demo.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include "device_session.hpp"
#include "exit_code.hpp"
#include "failure.hpp"
#include "line_rate.hpp"
#include "motion_script.hpp"
#include "mscdriver.h"
#include "paced_writer.hpp"
#include "pty_master.hpp"
#include "say.hpp"

namespace mscmouse {
namespace {

// Time beyond the script's own length before the demo gives up.
constexpr double kSlack = 5.0;

// Joins the writer on every way out.
class MouseThread {
 public:
  ~MouseThread() { stop(); }
  void start(int fd, std::vector<std::uint8_t> bytes, sim::Pacing pacing) {
    // Signals go to the reading thread alone, so that they cut its waits short.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread([this, fd, bytes = std::move(bytes), pacing] {
      sim::writePaced(fd, bytes, pacing, stop_);
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The demo's line; a Failure when it cannot be made.
std::unique_ptr<sim::PtyMaster> openDemoLine() {
  try {
    return std::make_unique<sim::PtyMaster>();
  } catch (const std::exception &e) {
    throw Failure(std::string("demo: ") + e.what());
  }
}

int playDemo(const RunOptions &options, const RunClock &clock) {
  const std::unique_ptr<sim::PtyMaster> pty = openDemoLine();
  const std::vector<sim::Step> script = sim::makeScript(sim::Script::Tour);
  const std::uint64_t packets = script.size();
  const double seconds = lineSeconds(packets * MSC_PACKET_SIZE, options.baud);

  // The demo reads its own mouse, ends with the script and always reports.
  RunOptions demo = options;
  demo.device = pty->slavePath();
  demo.count = std::min(packets, options.count.value_or(packets));
  demo.stats = true;
  Session session(demo, clock);
  say("demo: a simulated Mouse Systems mouse draws a circle and a square, clicks each button "
      "and drags: %llu packets, about %.1f s at %d baud, on %s",
      static_cast<unsigned long long>(packets), seconds, options.baud, pty->slavePath().c_str());

  MouseThread mouse;
  DeviceHooks hooks;
  hooks.onEnabled = [&] {
    mouse.start(pty->fd(), sim::encodeSteps(script), sim::Pacing{options.baud, 1.0, false});
  };
  hooks.captureSource = "the demo's simulated mouse on " + pty->slavePath();
  hooks.deadline = clock.now() + seconds + kSlack;
  hooks.deadlineMessage = "demo: not every packet arrived within " +
                          std::to_string(static_cast<int>(seconds + kSlack)) +
                          " s; the machine may be too busy. Try again.";
  const int code = runDevice(session, hooks);
  mouse.stop();
  return code;
}

}  // namespace

int runDemo(const RunOptions &options, const RunClock &clock) {
  return exitCodeOf([&] { return playDemo(options, clock); });
}

}  // namespace mscmouse
