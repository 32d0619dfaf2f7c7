// SPDX-License-Identifier: MIT
// host_latency: the whole host path, from a packet written to a
// pseudo-terminal to its JSON line on mscmouse's standard output, and what
// mscmouse costs while the mouse lies still. Reports figures, asserts no
// time: it fails only when mscmouse gets an event wrong or does not run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_encoder.hpp"
#include "pty_master.hpp"
#include "unique_fd.hpp"

// Passed to posix_spawn, so mscmouse runs with this program's environment.
extern char **environ;

namespace {

using mscmouse::UniqueFd;
using mscmouse::sim::Step;

// Generous, so a loaded machine is slow rather than failed.
constexpr int kReplyTimeoutMs = 10000;
// In seconds, unlike the reply time-out. Setting the line up and the warm-up each get this long.
constexpr double kStartTimeout = 10.0;

// What the command line can change; the values here are the defaults that --help shows.
struct Settings {
  std::string mscmouse = MSC_MSCMOUSE_PATH;
  int packets = 3000;
  double idleSeconds = 5.0;
  bool json = false;
};

// Ends the benchmark with exit 1, except in warmUp, which takes it as "no usable line yet" and
// tries again until its deadline.
class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void failWithErrno(const std::string &what) {
  throw BenchError(what + ": " + std::strerror(errno));
}

// Monotonic, so a change of the wall clock during the run cannot distort a latency or a deadline.
double monotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleepSeconds(double seconds) {
  timespec pause{};
  pause.tv_sec = static_cast<time_t>(seconds);
  // The part after the whole seconds, in nanoseconds: 0.005 s gives tv_sec 0 and tv_nsec about
  // 5,000,000.
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  // On EINTR the call writes the time still to sleep into pause, so the next round sleeps only the
  // rest. It returns the error number itself and leaves errno alone.
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
  }
}

// What the kernel has counted for a process so far.
struct ProcessCost {
  double cpuSeconds = 0;    // user + system, all threads
  bool inTicks = false;     // cpuSeconds counts whole clock ticks only
  long long switches = -1;  // voluntary + involuntary context switches, -1 if unknown
};

// utime + stime from /proc/PID/stat, in whole clock ticks.
double tickCpuSeconds(const std::string &dir) {
  std::ifstream statFile(dir + "/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks; the fields after it do not.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) throw BenchError("cannot read " + dir + "/stat");
  // Starts just behind the parenthesis, so the first word read is field 3, the process state.
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields 3 to 13 come before utime (14) and stime (15).
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoull(field);
    if (number == 15) stime = std::stoull(field);
  }
  // Ticks divided by ticks per second: at 100 per second, 250 ticks are 2.5 s.
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The totals since the process started, so a caller takes one before and one after a phase and
// subtracts. Throws BenchError when the CPU clock cannot be read and /proc/PID/stat cannot either.
ProcessCost costOf(pid_t pid) {
  ProcessCost cost;
  const std::string dir = "/proc/" + std::to_string(pid);
  // The process's CPU clock counts nanoseconds of user and system time; the
  // 10 ms ticks of /proc/PID/stat would read an idle process as 0.
  clockid_t clock{};
  timespec used{};
  if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &used) == 0) {
    cost.cpuSeconds = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
  } else {
    cost.cpuSeconds = tickCpuSeconds(dir);
    cost.inTicks = true;
  }

  std::ifstream status(dir + "/status");
  std::string line;
  long long switches = 0;
  int found = 0;
  while (std::getline(status, line)) {
    for (const char *key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      // Matches only at the start of the line. A search anywhere in it would find the first key
      // inside "nonvoluntary_ctxt_switches:" as well and count that line twice.
      if (line.rfind(key, 0) == 0) {
        switches += std::stoll(line.substr(std::strlen(key)));
        ++found;
      }
    }
  }
  // Half a sum would look like a real figure, so the count stays -1 unless both lines were there.
  if (found == 2) cost.switches = switches;
  return cost;
}

// mscmouse --output json on the pty's slave, its stdout a pipe to us and its
// stderr a scratch file that is shown only when something goes wrong.
class Mscmouse {
 public:
  Mscmouse(const std::string &binary, const std::string &device) {
    int out[2];
    // Close-on-exec keeps both original ends out of the child. The copies dup2 makes on its
    // descriptors 1 and 2 do not inherit the flag and stay open there.
    if (::pipe2(out, O_CLOEXEC) != 0) failWithErrno("cannot make a pipe");
    stdout_.reset(out[0]);
    // Local to the constructor, so this side's write end does not outlive it. If it stayed open,
    // reading would never reach the end of the output once mscmouse has gone.
    UniqueFd writeEnd(out[1]);
    stderr_.reset(std::tmpfile());
    if (!stderr_) failWithErrno("cannot make a scratch file for mscmouse's messages");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(stderr_.get()), 2);
    std::vector<std::string> args = {binary, "--output", "json", device};
    std::vector<char *> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn;
    // the null pointer ends the list.
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      // posix_spawn returns its error instead of setting errno, which is where failWithErrno looks
      // for it.
      errno = error;
      failWithErrno("cannot start " + binary);
    }
  }

  // Acts only while the child has not been reaped. exited and terminate set pid_ to -1 when they
  // reap it, so a process that has since been given the same number is not killed.
  ~Mscmouse() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  Mscmouse(const Mscmouse &) = delete;
  Mscmouse &operator=(const Mscmouse &) = delete;

  pid_t pid() const { return pid_; }

  // Does not block: with WNOHANG waitpid gives 0 while the child runs. When the child has ended
  // this reaps it, and later calls answer true from pid_ alone.
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  // The next line on its stdout, without the newline; throws when none comes.
  std::string readLine(int timeoutMs) {
    while (true) {
      // One read may bring several lines or part of one. Whole lines are handed out one per call,
      // and the remainder waits in pending_ for more bytes.
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd p{stdout_.get(), POLLIN, 0};
      // The time-out starts afresh with each poll, so it limits the wait for more bytes and not
      // the wait for a whole line.
      const int ready = ::poll(&p, 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) failWithErrno("cannot wait for mscmouse's output");
      if (ready == 0)
        throw BenchError("no event line from mscmouse within " + std::to_string(timeoutMs) + " ms");
      char buffer[4096];
      const ssize_t n = ::read(stdout_.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failWithErrno("cannot read mscmouse's output");
      // A read of 0 bytes means that no write end is open any more, so no further line can come.
      if (n == 0) throw BenchError("mscmouse closed its output");
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // SIGTERM, then its exit status and what the whole run cost it.
  int terminate(rusage &usage) {
    if (::kill(pid_, SIGTERM) != 0) failWithErrno("cannot signal mscmouse");
    int status = 0;
    // wait4 reaps the child like waitpid and also fills usage with the CPU time of its whole life,
    // start-up and warm-up included.
    while (::wait4(pid_, &status, 0, &usage) < 0) {
      if (errno != EINTR) failWithErrno("cannot wait for mscmouse");
    }
    pid_ = -1;
    // Its end of the pipe is closed now, so this reads to the end of what it wrote.
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(stdout_.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
    // Being killed by the SIGTERM counts as a failure: mscmouse has to catch it, clean up and exit
    // by itself.
    if (!WIFEXITED(status))
      throw BenchError("mscmouse ended by signal " + std::to_string(WTERMSIG(status)) +
                       " instead of exiting after SIGTERM");
    return WEXITSTATUS(status);
  }

  // After terminate: whatever it printed beyond the lines read, which
  // should be nothing, as every packet's line has been read.
  std::string unreadOutput() const { return pending_; }

  // The child writes through a copy of this file's descriptor, which shares its position, so after
  // its messages the position is at their end and has to go back to 0 before reading. Gives an
  // empty text when that fails.
  std::string messages() const {
    std::FILE *file = stderr_.get();
    std::string text;
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  struct Closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };
  // Above 0 only while there is a child to signal and reap.
  pid_t pid_ = -1;
  UniqueFd stdout_;
  std::unique_ptr<std::FILE, Closer> stderr_;
  std::string pending_;
};

// A different motion and button mask for each packet, covering both signs
// and the full range of a packet.
Step stepFor(int index) {
  // The number of values from -kMaxStepMove to +kMaxStepMove, zero included. The remainder lies in
  // 0 to range - 1, and taking kMaxStepMove off centres it on zero.
  const int range = 2 * mscmouse::sim::kMaxStepMove + 1;
  Step step;
  step.dx = (index * 37) % range - mscmouse::sim::kMaxStepMove;
  // The other factor and the offset keep dy from running in step with dx. At the largest packet
  // count, 1,000,000, the product stays near 91 million and fits an int.
  step.dy = (index * 91 + 100) % range - mscmouse::sim::kMaxStepMove;
  // Goes through all eight masks of three buttons: index 10 gives 2.
  step.buttons = static_cast<std::uint32_t>(index % 8);
  return step;
}

// Returns only when the whole packet has been written; a short write goes on from where it
// stopped.
void send(const mscmouse::sim::PtyMaster &pty, const Step &step) {
  const mscmouse::sim::Packet packet = mscmouse::sim::encodePacket(step);
  std::size_t done = 0;
  while (done < packet.size()) {
    const ssize_t n = ::write(pty.fd(), packet.data() + done, packet.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failWithErrno("cannot write to the pseudo-terminal");
    done += static_cast<std::size_t>(n);
  }
}

// Reads a line such as {"t":1.5,"dx":3,"dy":-2,"buttons":1} into dx 3, dy -2, buttons 1. The time
// is parsed, as the format needs it, but not kept.
Step parseEvent(const std::string &line) {
  Step event;
  double seconds = 0;
  unsigned buttons = 0;
  char end = 0;
  // The fifth conversion takes the character behind the last number. Asking for it, and for it to
  // be '}', rejects a line that was cut off inside the buttons.
  if (std::sscanf(line.c_str(), "{\"t\":%lf,\"dx\":%d,\"dy\":%d,\"buttons\":%u%c", &seconds,
                  &event.dx, &event.dy, &buttons, &end) != 5 ||
      end != '}')
    throw BenchError("mscmouse printed \"" + line + "\", not a JSON event line");
  event.buttons = buttons;
  return event;
}

// Throws on the first difference, so latencies are reported only for events that came out right.
void expectEvent(const std::string &line, const Step &sent, int index) {
  const Step got = parseEvent(line);
  if (got.dx != sent.dx || got.dy != sent.dy || got.buttons != sent.buttons) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "packet %d: sent dx %d dy %d buttons %u, mscmouse reported dx %d dy %d "
                  "buttons %u",
                  index, sent.dx, sent.dy, sent.buttons, got.dx, got.dy, got.buttons);
    throw BenchError(text);
  }
}

// Looks every 5 ms whether the reader has set the terminal up. The check for an exit makes a
// failed start show at once instead of after the full time-out.
void waitUntilConfigured(const mscmouse::sim::PtyMaster &pty, Mscmouse &mouse) {
  const double deadline = monotonicSeconds() + kStartTimeout;
  while (!pty.readerConfigured()) {
    if (mouse.exited()) throw BenchError("mscmouse exited before it set the line up");
    if (monotonicSeconds() > deadline)
      throw BenchError("mscmouse did not set the line up within " +
                       std::to_string(static_cast<int>(kStartTimeout)) + " s");
    sleepSeconds(0.005);
  }
}

// mscmouse discards what arrived before it raised the modem lines, a moment
// after setting the line up, so send warm-up packets until one comes out.
// Every packet after the first one through comes out too; read them all.
void warmUp(const mscmouse::sim::PtyMaster &pty, Mscmouse &mouse) {
  const double deadline = monotonicSeconds() + kStartTimeout;
  for (int sent = 1;; ++sent) {
    // dx carries the number of the packet, so a line that comes back tells which packet it belongs
    // to.
    const Step step{sent, -sent, 0};
    send(pty, step);
    try {
      // A short wait, as a discarded packet never gets an answer and the next one should follow
      // soon.
      const Step first = parseEvent(mouse.readLine(50));
      // Reads on to the line of the newest packet. If packet 3 has been sent and the first line
      // shows dx 2, one more line is read, with dx 3. A line left over here would be taken for the
      // answer to the first timed packet.
      for (int expected = first.dx; expected < sent;)
        expected = parseEvent(mouse.readLine(kReplyTimeoutMs)).dx;
      return;
    } catch (const BenchError &) {
      // A time-out is expected here and leads to the next packet; a mscmouse that has exited will
      // never answer, so that ends the warm-up at once.
      if (mouse.exited()) throw BenchError("mscmouse exited during the warm-up");
      if (monotonicSeconds() > deadline) throw;
    }
  }
}

// The results of one run, filled in by run and printed by printText or printJson. The busy figures
// cover the timed packets, the idle ones the pause after them, and the life ones the whole
// process.
struct Figures {
  int packets = 0;
  double medianUs = 0, p99Us = 0, maxUs = 0, meanUs = 0;
  double busyCpuMs = 0;
  bool cpuInTicks = false;
  double idleSeconds = 0, idleCpuMs = 0, idleCorePercent = 0;
  long long idleSwitches = -1;
  double lifeUserMs = 0, lifeSystemMs = 0;
};

// Latency in microseconds of each packet, in the order sent.
std::vector<double> measureLatency(const mscmouse::sim::PtyMaster &pty, Mscmouse &mouse,
                                   int packets) {
  std::vector<double> latencies;
  latencies.reserve(static_cast<std::size_t>(packets));
  // One packet at a time: the next is sent only after the line of the last has come. So each line
  // belongs to the packet just sent, and no latency includes waiting behind earlier packets.
  for (int index = 0; index < packets; ++index) {
    const Step step = stepFor(index);
    // Taken before the write, so the time to hand the packet to the kernel counts too.
    const double sentAt = monotonicSeconds();
    send(pty, step);
    const std::string line = mouse.readLine(kReplyTimeoutMs);
    // Taken before the line is checked, so parsing and comparing it are not in the latency.
    const double receivedAt = monotonicSeconds();
    expectEvent(line, step, index);
    latencies.push_back((receivedAt - sentAt) * 1e6);
  }
  return latencies;
}

// The value below which the given fraction of the sorted values lies.
double quantile(const std::vector<double> &sorted, double fraction) {
  // The nearest rank, counted from 1: of 3000 values, 0.99 gives rank 2970, which is index 2969,
  // and 0.5 gives index 1499. The result is always a measured value, never one between two. sorted
  // must not be empty, which --packets ensures by its minimum of 1.
  const std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * sorted.size()));
  return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Goes through the phases in a fixed order: set-up, warm-up, timed packets, idle time, SIGTERM.
// Figures come back only when every phase has succeeded; otherwise it throws.
Figures run(const Settings &settings) {
  mscmouse::sim::PtyMaster pty;
  // Declared after pty and so destroyed before it: the child is gone before the terminal it reads
  // is closed.
  Mscmouse mouse(settings.mscmouse, pty.slavePath());
  try {
    waitUntilConfigured(pty, mouse);
    warmUp(pty, mouse);

    Figures figures;
    figures.packets = settings.packets;
    // Sampled after the warm-up, so the cost of starting mscmouse stays out of the busy figure.
    const ProcessCost beforeBusy = costOf(mouse.pid());
    std::vector<double> latencies = measureLatency(pty, mouse, settings.packets);
    const ProcessCost afterBusy = costOf(mouse.pid());
    figures.busyCpuMs = (afterBusy.cpuSeconds - beforeBusy.cpuSeconds) * 1e3;
    double sum = 0;
    for (const double latency : latencies) sum += latency;
    figures.meanUs = sum / static_cast<double>(latencies.size());
    // quantile needs ascending order, which also puts the maximum last.
    std::sort(latencies.begin(), latencies.end());
    figures.medianUs = quantile(latencies, 0.5);
    figures.p99Us = quantile(latencies, 0.99);
    figures.maxUs = latencies.back();

    const double idleStart = monotonicSeconds();
    const ProcessCost beforeIdle = costOf(mouse.pid());
    sleepSeconds(settings.idleSeconds);
    const ProcessCost afterIdle = costOf(mouse.pid());
    // The time that really passed, as the sleep may last longer than asked; the percentage below
    // is worked out from it.
    figures.idleSeconds = monotonicSeconds() - idleStart;
    figures.idleCpuMs = (afterIdle.cpuSeconds - beforeIdle.cpuSeconds) * 1e3;
    // One sample in ticks is enough to make the difference coarse, so either end of the
    // measurement sets the note.
    figures.cpuInTicks = beforeBusy.inTicks || afterIdle.inTicks;
    // CPU time over elapsed time, both in milliseconds: 0.5 ms in 5 s is 0.5 / 5000 * 100 = 0.01
    // %.
    figures.idleCorePercent = figures.idleCpuMs / (figures.idleSeconds * 1e3) * 100;
    if (beforeIdle.switches >= 0 && afterIdle.switches >= 0)
      figures.idleSwitches = afterIdle.switches - beforeIdle.switches;

    rusage usage{};
    const int status = mouse.terminate(usage);
    if (status != 0)
      throw BenchError("mscmouse exited with status " + std::to_string(status) +
                       " after SIGTERM instead of 0");
    // Each packet's line has been read by now, so anything left is an event that was never sent,
    // for example one made up while the mouse lay still.
    if (!mouse.unreadOutput().empty())
      throw BenchError("mscmouse printed lines no packet accounts for: \"" + mouse.unreadOutput() +
                       "\"");
    // Seconds and microseconds both become milliseconds: 1 s and 250,000 us make 1250 ms.
    figures.lifeUserMs = static_cast<double>(usage.ru_utime.tv_sec) * 1e3 +
                         static_cast<double>(usage.ru_utime.tv_usec) * 1e-3;
    figures.lifeSystemMs = static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
                           static_cast<double>(usage.ru_stime.tv_usec) * 1e-3;
    return figures;
  } catch (const std::exception &e) {
    // Done inside run, while mouse and its scratch file still exist; once the exception leaves
    // this function the messages are gone.
    std::string messages = mouse.messages();
    if (!messages.empty()) messages = "\nmscmouse said:\n" + messages;
    throw BenchError(e.what() + messages);
  }
}

void printText(const Settings &settings, const Figures &f) {
  std::printf(
      "host_latency: %s --output json on a pseudo-terminal, events read from a pipe.\n"
      "A pseudo-terminal does not pace bytes at the set baud rate (1200), so the latency is\n"
      "mscmouse's own: poll wake-up, read, driver, JSON line, write, plus the kernel's pty and\n"
      "pipe hand-offs. A real line adds about 46 ms per packet at 1200 baud.\n\n",
      settings.mscmouse.c_str());
  std::printf("latency over %d packets, each checked against what was sent (microseconds)\n",
              f.packets);
  std::printf("  median %10.1f\n  p99    %10.1f\n  max    %10.1f\n  mean   %10.1f\n", f.medianUs,
              f.p99Us, f.maxUs, f.meanUs);
  // Milliseconds to microseconds, shared among the packets: 60 ms over 3000 packets is 20 us each.
  std::printf("  mscmouse CPU during them: %.1f ms (%.1f us per packet)\n\n", f.busyCpuMs,
              f.busyCpuMs * 1e3 / f.packets);
  std::printf("idle for %.2f s with the line open and no bytes arriving\n", f.idleSeconds);
  std::printf("  mscmouse CPU (user+system): %.3f ms, %.4f %% of one core\n", f.idleCpuMs,
              f.idleCorePercent);
  // An unknown count is left out here, while the JSON form prints it as -1.
  if (f.idleSwitches >= 0) std::printf("  context switches (wake-ups): %lld\n", f.idleSwitches);
  if (f.cpuInTicks)
    std::printf("  (CPU time from /proc/PID/stat, in clock ticks of %.0f ms)\n",
                1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK)));
  std::printf("\n");
  std::printf("SIGTERM: exit status 0; whole run used %.0f ms user, %.0f ms system\n", f.lifeUserMs,
              f.lifeSystemMs);
}

// The exit status is written as a fixed 0, since run throws on any other and no figures reach this
// point.
void printJson(const Figures &f) {
  std::printf(
      "{\"packets\":%d,\"latency_us\":{\"median\":%.1f,\"p99\":%.1f,\"max\":%.1f,\"mean\":%.1f},"
      "\"busy_cpu_ms\":%.3f,\"idle\":{\"seconds\":%.3f,\"cpu_ms\":%.3f,\"core_percent\":%.4f,"
      "\"context_switches\":%lld},\"exit_status\":0,\"user_ms\":%.1f,\"system_ms\":%.1f}\n",
      f.packets, f.medianUs, f.p99Us, f.maxUs, f.meanUs, f.busyCpuMs, f.idleSeconds, f.idleCpuMs,
      f.idleCorePercent, f.idleSwitches, f.lifeUserMs, f.lifeSystemMs);
}

}  // namespace

// Exits 0 when the run succeeded, 1 when it failed and 2 on a usage error. Slow figures do not
// change the exit code.
int main(int argc, char **argv) {
  Settings settings;
  CLI::App app{
      "Measures mscmouse's latency from a packet on a pseudo-terminal to its JSON line, and "
      "its CPU time while idle. Asserts no time; fails if an event is wrong or mscmouse does "
      "not exit 0 on SIGTERM."};
  app.add_option("--mscmouse", settings.mscmouse, "the mscmouse binary")->capture_default_str();
  app.add_option("--packets", settings.packets, "packets to time")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  app.add_option("--idle", settings.idleSeconds, "seconds to leave mscmouse idle")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_flag("--json", settings.json, "print the figures as one JSON object");
  try {
    // Throws for --help as well as for a bad option; app.exit then prints the help or the error
    // and gives the code to tell them apart.
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // --help exits 0, a usage error 2, as mscmouse does.
    return app.exit(e) == 0 ? 0 : 2;
  }

  try {
    // Nothing is printed to standard output before run returns, so a failed run leaves no partial
    // figures there.
    const Figures figures = run(settings);
    if (settings.json)
      printJson(figures);
    else
      printText(settings, figures);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "host_latency: %s\n", e.what());
    return 1;
  }
}
