// SPDX-License-Identifier: MIT
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "command_line_checks.hpp"
#include "controlling_terminal.hpp"
#include "line_rate.hpp"
#include "output_table.hpp"
#include "version.hpp"

namespace mscmouse {
namespace {

// More events than a mouse sends in a lifetime; a larger --count is a typo.
constexpr std::uint64_t kMostEvents = 1000000000000;

}  // namespace

std::optional<int> parseOptions(int argc, char **argv, RunOptions &options) {
  CLI::App app{
      "Reads a Mouse Systems (five-byte, \"MSC\") serial mouse through the mscmouse driver and\n"
      "prints its motion and buttons, or moves the pointer of an X server or of a Linux\n"
      "virtual input device.\n"
      "  mscmouse [OPTIONS] DEVICE\n"
      "  mscmouse [OPTIONS] --replay FILE\n"
      "  mscmouse [OPTIONS] --demo\n"
      "  mscmouse --diagnose [--seconds N] [--baud N] [--output text|json] DEVICE\n"
      "  mscmouse --udev-rule DEVICE",
      "mscmouse"};

  auto *device = app.add_option("DEVICE", options.device,
                                "Serial device of the mouse (e.g. /dev/ttyS0, /dev/ttyUSB0)")
                     ->check(nonEmptyPath())
                     ->type_name("PATH");
  app.add_option("--baud", options.baud,
                 "Line rate: one of " + supportedBauds() + " (e.g. --baud 1200)")
      ->transform(baudRate())
      ->type_name("RATE")
      ->capture_default_str();
  std::vector<std::string> outputNames;
  std::string outputHelp = "Where events go:";
  for (const OutputChoice &choice : outputChoices()) {
    outputNames.push_back(choice.name);
    outputHelp +=
        std::string(outputNames.size() == 1 ? " " : ", ") + choice.name + " (" + choice.help + ")";
  }
  outputHelp += " (e.g. --output json)";
  app.add_option("--output", options.output.name, outputHelp)
      ->check(CLI::IsMember(outputNames).description(""))
      ->type_name(CLI::detail::join(outputNames, "|"));
  auto *display =
      app.add_option("--display", options.output.display,
                     "X display for --output x11, instead of $DISPLAY (e.g. --display :1)")
          ->check(nonEmptyPath().description(""))
          ->type_name("NAME");
  app.add_flag("--debug", options.debug,
               "Let the driver dump every chunk it is given to stderr (e.g. --debug)");
  app.add_option("--count", options.count, "Stop after N events, 1 or more (e.g. --count 10)")
      ->transform(decimalIn(1, kMostEvents))
      ->type_name("N");
  app.add_flag("--stats", options.stats,
               "At exit, print bytes read, packets and bytes skipped (e.g. --stats)");
  auto *reconnect =
      app.add_flag("--reconnect", options.reconnect,
                   "When the device or the output goes away, wait and retry until it is back (e.g. "
                   "--reconnect)");
  app.add_option("--record", options.record,
                 "Write every chunk read to a capture FILE (e.g. --record mouse.cap)")
      ->check(nonEmptyPath())
      ->type_name("FILE");
  auto *replay =
      app.add_option(
             "--replay", options.replay,
             "Feed a capture FILE through the driver instead of a device (e.g. --replay mouse.cap)")
          ->check(nonEmptyPath())
          ->type_name("FILE");
  app.add_flag("--raw", options.raw,
               "With --replay: the FILE is a binary dump, as cat /dev/ttyS0 > dump makes, "
               "timed by --baud (e.g. --replay dump --raw)")
      ->needs(replay);
  app.add_flag("--realtime", options.realtime,
               "With --replay: keep the capture's pace instead of going as fast as possible "
               "(e.g. --replay mouse.cap --realtime)")
      ->needs(replay);
  bool demo = false;
  auto *demoFlag = app.add_flag(
      "--demo", demo,
      "Read a simulated mouse on a new pseudo-terminal for a few seconds, then print the stats "
      "(e.g. --demo)");
  bool diagnoseFlag = false;
  auto *diagnose = app.add_flag(
      "--diagnose", diagnoseFlag,
      "Check DEVICE and listen to it, then say why a mouse there does not work and what to "
      "do; never sends a byte (e.g. --diagnose /dev/ttyUSB0)");
  app.add_option("--seconds", options.seconds,
                 "With --diagnose: how long to listen, in whole seconds (e.g. --seconds 5)")
      ->transform(decimalIn(1, 3600))
      ->type_name("SECONDS")
      ->capture_default_str()
      ->needs(diagnose);
  bool udevRule = false;
  auto *udevRuleFlag = app.add_flag(
      "--udev-rule", udevRule,
      "Print a udev rule that starts the mscmouse service whenever this very adapter is "
      "plugged in (e.g. --udev-rule /dev/ttyUSB0)");
  for (auto *mode : {diagnose, udevRuleFlag})
    mode->excludes(replay)->excludes(demoFlag)->excludes(reconnect)->excludes("--record");
  diagnose->excludes(udevRuleFlag);
  device->excludes(replay)->excludes(demoFlag);
  replay->excludes(demoFlag);
  reconnect->excludes(replay)->excludes(demoFlag);
  app.set_version_flag("--version", std::string("mscmouse ") + kVersion,
                       "Print the program's version and exit (e.g. --version)");

  app.footer(
      "Examples:\n"
      "  mscmouse /dev/ttyS0                        print the mouse's events\n"
      "  mscmouse --output json --stats /dev/ttyUSB0\n"
      "  mscmouse --output x11 --reconnect /dev/ttyS0\n"
      "  mscmouse --record mouse.cap /dev/ttyS0     then: mscmouse --replay mouse.cap\n"
      "  mscmouse --demo\n"
      "  mscmouse --diagnose /dev/ttyUSB0          why the mouse does nothing, what to type\n"
      "Exit status: 0 success (stopped by SIGINT (Ctrl-C), SIGTERM, SIGHUP or SIGQUIT, --count\n"
      "reached, the end of a replay or of the demo, the reader of the output gone), 1 failure at\n"
      "run time, 2 usage error; --diagnose: 0 for the verdict ok, 1 for any other.");

  try {
    app.parse(argc, argv);
    if ((diagnoseFlag || udevRule) && options.device.empty())
      throw CLI::ValidationError("DEVICE",
                                 "give the serial device to examine (e.g. mscmouse "
                                 "--diagnose /dev/ttyUSB0)");
    if (diagnoseFlag && options.output.name != "text" && options.output.name != "json")
      throw CLI::ValidationError("--output", "--diagnose reports as text or json");
    if (diagnoseFlag) {
      options.mode = Mode::Diagnose;
    } else if (udevRule) {
      options.mode = Mode::UdevRule;
    } else if (demo) {
      options.mode = Mode::Demo;
    } else if (!options.replay.empty()) {
      options.mode = Mode::Replay;
    } else if (options.device.empty()) {
      throw CLI::ValidationError(
          "DEVICE",
          "give the mouse's serial device (e.g. mscmouse /dev/ttyS0), --replay FILE "
          "or --demo");
    }
    if (display->count() > 0 && options.output.name != "x11") {
      throw CLI::ValidationError("--display", "only --output x11 uses a display; with --output " +
                                                  options.output.name +
                                                  " it would have no effect. Add --output x11 "
                                                  "or leave --display out");
    }
    if (options.mode == Mode::Device && isControllingTerminal(options.device)) {
      throw CLI::ValidationError(
          "DEVICE", options.device +
                        " is the terminal mscmouse was started from: its keys would be read "
                        "as mouse bytes and Ctrl-C could not stop it. Give the mouse's serial "
                        "port (e.g. /dev/ttyS0)");
    }
  } catch (const CLI::Success &e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    return 2;
  }
  return std::nullopt;
}

}  // namespace mscmouse
