// SPDX-License-Identifier: MIT
// The command line of mscmouse: the options every mode shares, then each
// mode's own from the table of modes, whose rows say which go together.
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "command_line_checks.hpp"
#include "line_rate.hpp"
#include "mouse_buttons.hpp"
#include "output_table.hpp"
#include "outside_text.hpp"
#include "version.hpp"

namespace mscmouse {
namespace {

// More events than a mouse sends in a lifetime; a larger --count is a typo.
constexpr std::uint64_t kMostEvents = 1000000000000;

std::string description() {
  std::string text =
      "Reads a Mouse Systems (five-byte, \"MSC\") serial mouse through the mscmouse driver and\n"
      "prints its motion and buttons, or moves the pointer of an X server or of a Linux\n"
      "virtual input device.";
  for (const Mode *mode : modeTable()) text += std::string("\n  ") + mode->usage;
  return text;
}

std::string examples() {
  std::string text = "Examples:\n";
  for (const Mode *mode : modeTable())
    for (const std::string &example : mode->examples) text += "  " + example + "\n";
  return text;
}

void addOutputOption(CLI::App &app, RunOptions &options) {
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
}

// --scroll-button NAME: the button's driver mask from the table of buttons.
void addScrollButtonOption(CLI::App &app, RunOptions &options) {
  std::map<std::string, std::uint32_t> masks;
  std::vector<std::string> names;
  for (const MouseButton &button : kMouseButtons) {
    masks[button.name] = button.mask;
    names.push_back(button.name);
  }
  app.add_option("--scroll-button", options.output.scrollButton,
                 "While this button is held, motion scrolls instead of moving the pointer; "
                 "pressed and released without moving, it clicks as before (e.g. "
                 "--scroll-button middle)")
      ->transform(CLI::Validator(
          [masks, names](std::string &value) -> std::string {
            const auto found = masks.find(value);
            if (found == masks.end())
              return "the scroll button is one of " + CLI::detail::join(names, ", ") + ", not \"" +
                     terminalSafe(value) + "\"";
            value = std::to_string(found->second);
            return "";
          },
          ""))
      ->type_name(CLI::detail::join(names, "|"));
}

// The options every mode may take (each mode's row refuses those it cannot).
CLI::Option *addSharedOptions(CLI::App &app, RunOptions &options) {
  auto *device = app.add_option("DEVICE", options.device,
                                "Serial device of the mouse (e.g. /dev/ttyS0, /dev/ttyUSB0)")
                     ->check(nonEmptyPath())
                     ->type_name("PATH");
  app.add_option("--baud", options.baud,
                 "Line rate: one of " + supportedBauds() + " (e.g. --baud 1200)")
      ->transform(baudRate())
      ->type_name("RATE")
      ->capture_default_str();
  addOutputOption(app, options);
  addScrollButtonOption(app, options);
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
  app.add_flag("--reconnect", options.reconnect,
               "When the device or the output goes away, wait and retry until it is back (e.g. "
               "--reconnect)");
  app.add_option("--record", options.record,
                 "Write every chunk read to a capture FILE (e.g. --record mouse.cap)")
      ->check(nonEmptyPath())
      ->type_name("FILE");
  return device;
}

// A mode of the table and the option that chooses it (null for the mode
// that a DEVICE alone chooses).
struct ModeChoice {
  const Mode *mode;
  CLI::Option *option;
};

// Adds each mode's options in the table's order; every rule between options
// comes from the rows.
std::vector<ModeChoice> addModeOptions(CLI::App &app, RunOptions &options, CLI::Option *device) {
  std::vector<ModeChoice> choices;
  for (const Mode *mode : modeTable()) {
    CLI::Option *option = mode->addOptions(app, options);
    if (option != nullptr) {
      for (const std::string &own : mode->ownOptions) app.get_option(own)->needs(option);
      for (const std::string &refused : mode->refuses) option->excludes(refused);
      if (mode->device == DeviceUse::Refused) device->excludes(option);
      // One mode per run.
      for (const ModeChoice &earlier : choices)
        if (earlier.option != nullptr) earlier.option->excludes(option);
    }
    choices.push_back({mode, option});
  }
  return choices;
}

// Once the parser has kept the modes apart: the one chosen.
const ModeChoice &chosenMode(const std::vector<ModeChoice> &choices) {
  const ModeChoice *byDevice = nullptr;
  for (const ModeChoice &choice : choices) {
    if (choice.option == nullptr)
      byDevice = &choice;
    else if (choice.option->count() > 0)
      return choice;
  }
  return *byDevice;
}

// What the parser's rules cannot see: values that matter only in the mode
// chosen.
void checkForMode(const ModeChoice &choice, const RunOptions &options, bool displayGiven) {
  const Mode &mode = *choice.mode;
  if (mode.device == DeviceUse::Required && options.device.empty())
    throw CLI::ValidationError("DEVICE", mode.missingDevice);
  if (!mode.outputs.empty() && std::find(mode.outputs.begin(), mode.outputs.end(),
                                         options.output.name) == mode.outputs.end()) {
    throw CLI::ValidationError("--output", choice.option->get_name() + " reports as " +
                                               CLI::detail::join(mode.outputs, " or "));
  }
  if (displayGiven && options.output.name != "x11") {
    throw CLI::ValidationError("--display", "only --output x11 uses a display; with --output " +
                                                options.output.name +
                                                " it would have no effect. Add --output x11 "
                                                "or leave --display out");
  }
  if (mode.check != nullptr) mode.check(options);
}

}  // namespace

std::optional<int> parseOptions(int argc, char **argv, RunOptions &options, const Mode *&mode) {
  CLI::App app{description(), "mscmouse"};
  CLI::Option *device = addSharedOptions(app, options);
  const std::vector<ModeChoice> choices = addModeOptions(app, options, device);
  app.set_version_flag("--version", std::string("mscmouse ") + kVersion,
                       "Print the program's version and exit (e.g. --version)");
  app.footer(
      examples() +
      "Exit status: 0 success (stopped by SIGINT (Ctrl-C), SIGTERM, SIGHUP or SIGQUIT, --count\n"
      "reached, the end of a replay or of the demo, the reader of the output gone), 1 failure at\n"
      "run time, 2 usage error; --diagnose: 0 for the verdict ok, 1 for any other.");

  try {
    app.parse(argc, argv);
    const ModeChoice &choice = chosenMode(choices);
    checkForMode(choice, options, app.get_option("--display")->count() > 0);
    mode = choice.mode;
  } catch (const CLI::Success &e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    return sayUsageError(app, e);
  }
  return std::nullopt;
}

}  // namespace mscmouse
