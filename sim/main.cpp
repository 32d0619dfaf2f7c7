// SPDX-License-Identifier: MIT
// mscmouse-sim: a simulated Mouse Systems serial mouse. Plays scripted
// motion as five-byte packets at the line rate into a new pseudo-terminal,
// a file or standard output.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_line_checks.hpp"
#include "line_rate.hpp"
#include "microsoft_encoder.hpp"
#include "modelled_player.hpp"
#include "motion_script.hpp"
#include "open_for_writing.hpp"
#include "outside_text.hpp"
#include "paced_writer.hpp"
#include "pty_master.hpp"
#include "standard_fds.hpp"
#include "version.hpp"

namespace {

using namespace mscmouse::sim;

std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) { stopRequested = true; }

// A bound on --repeat that no one waits out; 0 plays for ever.
constexpr std::uint64_t kMostRepeats = 1000000000;

struct SimOptions {
  std::string script = "tour";
  int baud = 1200;
  double speed = 1.0;
  bool fast = false;
  int repeat = 1;
  unsigned seed = 1;
  std::string file;
  bool toStdout = false;
  int mouseBaud = 0;  // 0: bytes paced at --baud, not modelled bit by bit
  std::string protocol = "mouse-systems";
};

bool microsoft(const SimOptions &options) { return options.protocol == "microsoft"; }

// What a mouse modelled bit by bit (--mouse-baud) cannot go with: it plays
// only on a pseudo-terminal, at its own rate.
constexpr const char *kUnmodelledOptions[] = {"--file", "--stdout", "--fast", "--speed"};

void pause(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (!stopRequested && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Plays the script repeat times (0: until stopped) into fd, which is name.
WriteEnd play(int fd, const std::string &name, const std::vector<std::uint8_t> &bytes,
              const SimOptions &options) {
  const Pacing pacing{options.baud, options.speed, options.fast};
  try {
    if (options.mouseBaud != 0) {
      ModelledMouse mouse;
      mouse.baud = options.mouseBaud;
      if (microsoft(options)) {
        mouse.frame = kMicrosoftFrame;
        mouse.greeting = {kMicrosoftIdentification};
      }
      return playModelled(fd, bytes, mouse, options.repeat, stopRequested);
    }
    for (int round = 0; options.repeat == 0 || round < options.repeat; ++round) {
      const WriteEnd end = writePaced(fd, bytes, pacing, stopRequested);
      if (end != WriteEnd::Done) return end;
    }
  } catch (const std::system_error &e) {
    throw std::runtime_error("cannot write to " + name + ": " + e.code().message());
  }
  return WriteEnd::Done;
}

// Waits for a reader to open and set up the line, then gives it time to
// discard what came before it raised the modem lines. False when stopped.
bool waitForReader(const PtyMaster &pty) {
  while (!stopRequested && !pty.readerConfigured()) pause(std::chrono::milliseconds(20));
  pause(std::chrono::milliseconds(200));
  return !stopRequested;
}

int runOnPty(const std::vector<std::uint8_t> &bytes, const SimOptions &options) {
  PtyMaster pty;
  std::printf("%s\n", pty.slavePath().c_str());
  std::fflush(stdout);
  std::fprintf(stderr,
               "mscmouse-sim: waiting for a program to open %s (for example: mscmouse %s)\n",
               pty.slavePath().c_str(), pty.slavePath().c_str());
  while (waitForReader(pty)) {
    std::fprintf(stderr, "mscmouse-sim: playing \"%s\" at %d baud\n", options.script.c_str(),
                 options.mouseBaud != 0 ? options.mouseBaud : options.baud);
    const WriteEnd end = play(pty.fd(), pty.slavePath(), bytes, options);
    if (end == WriteEnd::Stopped) return 0;
    if (end == WriteEnd::Done) break;
    // A real mouse stays on its port when a reader closes it; played for
    // ever (--repeat 0), so does this one, for the next reader.
    if (options.repeat != 0) return 0;
    pty.forgetReader();
    std::fprintf(stderr,
                 "mscmouse-sim: the reader closed %s; keeping it for the next one (Ctrl-C "
                 "ends)\n",
                 pty.slavePath().c_str());
  }
  if (stopRequested) return 0;
  // Closing the master now would hang up the line and throw away bytes the
  // reader has not read yet.
  std::fprintf(stderr,
               "mscmouse-sim: script done; %s stays open until its reader closes it "
               "(Ctrl-C ends now)\n",
               pty.slavePath().c_str());
  while (!stopRequested && !pty.readerAbsent()) pause(std::chrono::milliseconds(50));
  return 0;
}

int runOnFd(int fd, const std::vector<std::uint8_t> &bytes, const SimOptions &options,
            const std::string &name) {
  if (play(fd, name, bytes, options) == WriteEnd::ReaderGone) {
    std::fprintf(stderr, "mscmouse-sim: %s was closed by its reader; stopping\n", name.c_str());
  }
  return 0;
}

// The options of what is played and at what pace.
void addPlayOptions(CLI::App &app, SimOptions &options) {
  app.add_option(
         "--script", options.script,
         "Motion to play: " + CLI::detail::join(scriptNames(), ", ") + " (e.g. --script circle)")
      ->check(CLI::IsMember(scriptNames()))
      ->capture_default_str();
  app.add_option(
         "--baud", options.baud,
         "Line rate to pace at: one of " + mscmouse::supportedBauds() + " (e.g. --baud 9600)")
      ->transform(mscmouse::baudRate())
      ->type_name("RATE")
      ->capture_default_str();
  auto *speed = app.add_option("--speed", options.speed,
                               "Play this many times faster than the line rate (e.g. --speed 4)")
                    ->transform(mscmouse::decimalNumberIn("0.01", "1000"))
                    ->type_name("X");
  app.add_flag("--fast", options.fast, "Write as fast as possible, without pacing")
      ->excludes(speed);
  app.add_option("--repeat", options.repeat,
                 "Play the script N times, 0 for ever (e.g. --repeat 0)")
      ->transform(mscmouse::decimalIn(0, kMostRepeats))
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--seed", options.seed, "Seed of the random script (e.g. --seed 7)")
      ->transform(mscmouse::decimalIn(0, UINT32_MAX))
      ->type_name("N")
      ->capture_default_str();
}

// The options of the mouse on the line and of where its bytes go.
void addLineOptions(CLI::App &app, SimOptions &options) {
  auto *mouseBaud =
      app.add_option("--mouse-baud", options.mouseBaud,
                     "On a pseudo-terminal: a mouse that sends at this rate whatever rate the "
                     "reader sets, received bit by bit at the reader's rate (e.g. --mouse-baud "
                     "1200)")
          ->transform(mscmouse::baudRate())
          ->type_name("RATE");
  app.add_option("--protocol", options.protocol,
                 "mouse-systems (five-byte packets, 8N2) or microsoft (three-byte packets, 7N1, "
                 "\"M\" when the line comes up; implies --mouse-baud 1200) (e.g. --protocol "
                 "microsoft)")
      ->check(CLI::IsMember({"mouse-systems", "microsoft"}))
      ->capture_default_str();
  auto *file =
      app.add_option("--file", options.file, "Write the bytes to FILE (e.g. --file moves.bin)")
          ->check(mscmouse::nonEmptyPath())
          ->type_name("FILE");
  app.add_flag("--stdout", options.toStdout,
               "Write the bytes to standard output (e.g. --stdout > moves.bin)")
      ->excludes(file);
  for (const char *unmodelled : kUnmodelledOptions) mouseBaud->excludes(unmodelled);
}

// The options and their rules; --help shows them in this order.
void addOptions(CLI::App &app, SimOptions &options) {
  addPlayOptions(app, options);
  addLineOptions(app, options);
  app.footer(
      "Examples:\n"
      "  mscmouse-sim                      prints /dev/pts/N; then run: mscmouse /dev/pts/N\n"
      "  mscmouse-sim --script drag --repeat 0\n"
      "  mscmouse-sim --stdout --fast --script square > square.bin\n"
      "Exit status: 0 done (the script played, the reader closed the line, or stopped by\n"
      "SIGINT or SIGTERM), 1 failure (the output cannot be written or is closed), 2 usage\n"
      "error.");
  app.set_version_flag("--version", std::string("mscmouse-sim ") + mscmouse::kVersion,
                       "Print the program's version and exit (e.g. --version)");
}

// A Microsoft mouse is only ever modelled bit by bit, as --mouse-baud 1200
// does, so it refuses what --mouse-baud refuses.
void checkProtocol(const CLI::App &app, SimOptions &options) {
  if (!microsoft(options)) return;
  for (const char *unmodelled : kUnmodelledOptions) {
    if (app.count(unmodelled) > 0) {
      throw CLI::ValidationError(
          "--protocol", std::string("microsoft implies --mouse-baud 1200, a mouse modelled bit by "
                                    "bit on a pseudo-terminal, so it cannot go with ") +
                            unmodelled + ". Leave " + unmodelled + " out");
    }
  }
  if (options.mouseBaud == 0) options.mouseBaud = 1200;
}

// Fills options; the exit code to leave with, if the run is not to start.
std::optional<int> parseOptions(int argc, char **argv, SimOptions &options) {
  CLI::App app{
      "A simulated Mouse Systems serial mouse: plays scripted motion as five-byte packets,\n"
      "paced at the line rate (11 bits per byte), into a new pseudo-terminal whose path it\n"
      "prints (the default), a file, or standard output.",
      "mscmouse-sim"};
  addOptions(app, options);
  try {
    app.parse(argc, argv);
    checkProtocol(app, options);
  } catch (const CLI::Success &e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    return mscmouse::sayUsageError(app, e);
  }
  return std::nullopt;
}

void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

// Plays bytes where the options say: standard output, a file, or a new
// pseudo-terminal.
int playWhereAsked(const std::vector<std::uint8_t> &bytes, const SimOptions &options,
                   unsigned closedFds) {
  if (options.toStdout) {
    if (closedFds & (1u << STDOUT_FILENO)) {
      std::fprintf(stderr,
                   "mscmouse-sim: standard output is closed, so --stdout has nowhere to "
                   "write. Redirect it (--stdout > moves.bin) or use --file.\n");
      return 1;
    }
    return runOnFd(STDOUT_FILENO, bytes, options, "standard output");
  }
  if (!options.file.empty()) {
    const std::string name = mscmouse::terminalSafe(options.file);
    mscmouse::OpenedFile out = mscmouse::openForWriting(
        options.file,
        [&] {
          std::fprintf(stderr,
                       "mscmouse-sim: %s is a FIFO with no reader yet; waiting for one "
                       "(Ctrl-C ends the wait)\n",
                       name.c_str());
        },
        [] { return stopRequested.load(); });
    if (out.stopped) return 0;
    if (!out.fd) {
      std::fprintf(stderr, "mscmouse-sim: cannot write %s: %s. Choose a file you can write.\n",
                   name.c_str(), std::strerror(out.error));
      return 1;
    }
    const int result = runOnFd(out.fd.get(), bytes, options, name);
    return ::close(out.fd.release()) == 0 ? result : 1;
  }
  return runOnPty(bytes, options);
}

}  // namespace

int main(int argc, char **argv) {
  // A closed standard output must not become the pseudo-terminal, and one
  // asked for with --stdout is refused rather than written to.
  const unsigned closedFds = mscmouse::openNullOnClosedStandardFds();
  SimOptions options;
  if (const auto exitCode = parseOptions(argc, argv, options)) return *exitCode;
  stopOnSignals();
  const std::vector<Step> steps = makeScript(*parseScript(options.script), options.seed);
  const std::vector<std::uint8_t> bytes =
      microsoft(options) ? encodeMicrosoftSteps(steps) : encodeSteps(steps);
  try {
    return playWhereAsked(bytes, options, closedFds);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "mscmouse-sim: %s\n", e.what());
    return 1;
  }
}
