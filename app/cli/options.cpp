// SPDX-License-Identifier: MIT
// The command line of mscmouse: the options every mode may take, then each
// mode's own from the table of modes, whose rows say which they take.
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "command_line_checks.hpp"
#include "exit_codes.hpp"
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

// The names of the outputs whose row has property, as "a or b".
template <typename Property>
std::string outputNamesWhere(Property OutputChoice::*property) {
  std::vector<std::string> names;
  for (const OutputChoice &choice : outputChoices())
    if (choice.*property != Property{}) names.push_back(choice.name);
  return CLI::detail::join(names, " or ");
}

CLI::Option *addOutputOption(CLI::App &app, RunOptions &options) {
  std::vector<std::string> outputNames;
  std::string outputHelp = "Where events go:";
  for (const OutputChoice &choice : outputChoices()) {
    outputNames.push_back(choice.name);
    outputHelp +=
        std::string(outputNames.size() == 1 ? " " : ", ") + choice.name + " (" + choice.help + ")";
  }
  outputHelp += " (e.g. --output json)";
  return app.add_option("--output", options.output.name, outputHelp)
      ->check(CLI::IsMember(outputNames).description(""))
      ->type_name(CLI::detail::join(outputNames, "|"));
}

// --scroll-button NAME: the button's driver mask from the table of buttons.
CLI::Option *addScrollButtonOption(CLI::App &app, RunOptions &options) {
  std::map<std::string, std::uint32_t> masks;
  std::vector<std::string> names;
  for (const MouseButton &button : kMouseButtons) {
    masks[button.name] = button.mask;
    names.push_back(button.name);
  }
  return app
      .add_option("--scroll-button", options.output.scrollButton,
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

// One of the options every mode may take, as the parser holds it.
struct Shared {
  SharedOption which;
  CLI::Option *option;
};

// The options every mode may be given, in --help's order; each row of the
// table of modes says which of them its mode takes.
std::vector<Shared> addSharedOptions(CLI::App &app, RunOptions &options) {
  std::vector<Shared> shared;
  shared.push_back({SharedOption::Baud,
                    app.add_option("--baud", options.baud,
                                   "Line rate: one of " + supportedBauds() + " (e.g. --baud 1200)")
                        ->transform(baudRate())
                        ->type_name("RATE")
                        ->capture_default_str()});
  shared.push_back({SharedOption::Output, addOutputOption(app, options)});
  shared.push_back({SharedOption::ScrollButton, addScrollButtonOption(app, options)});
  shared.push_back(
      {SharedOption::Display,
       app.add_option("--display", options.output.display,
                      "X display for --output " + outputNamesWhere(&OutputChoice::needsDisplay) +
                          ", instead of $DISPLAY (e.g. --display :1)")
           ->check(nonEmptyPath().description(""))
           ->type_name("NAME")});
  shared.push_back({SharedOption::Debug,
                    app.add_flag("--debug", options.debug,
                                 "Let the driver dump every chunk it is given to stderr (e.g. "
                                 "--debug)")});
  shared.push_back(
      {SharedOption::Count,
       app.add_option("--count", options.count, "Stop after N events, 1 or more (e.g. --count 10)")
           ->transform(decimalIn(1, kMostEvents))
           ->type_name("N")});
  shared.push_back({SharedOption::Stats,
                    app.add_flag("--stats", options.stats,
                                 "At exit, print bytes read, packets and bytes skipped (e.g. "
                                 "--stats)")});
  shared.push_back({SharedOption::Reconnect,
                    app.add_flag("--reconnect", options.reconnect,
                                 "When the device or the output goes away, wait and retry until "
                                 "it is back (e.g. --reconnect)")});
  shared.push_back(
      {SharedOption::Record,
       app.add_option("--record", options.record,
                      "Write every chunk read to a capture FILE (e.g. --record mouse.cap)")
           ->check(nonEmptyPath())
           ->type_name("FILE")});
  return shared;
}

// A mode of the table and the option that chooses it (null for the mode
// that a DEVICE alone chooses).
struct ModeChoice {
  const Mode *mode;
  CLI::Option *option;
};

// Adds each mode's options in the table's order; every rule between options
// comes from the rows.
std::vector<ModeChoice> addModeOptions(CLI::App &app, CLI::Option *device) {
  std::vector<ModeChoice> choices;
  for (const Mode *mode : modeTable()) {
    CLI::Option *option = nullptr;
    if (mode->option != nullptr) {
      const std::size_t before = app.get_options().size();
      mode->addOptions(app);
      option = app.get_option(mode->option);
      // What the mode added after its choosing option is its own.
      const std::vector<CLI::Option *> added = app.get_options();
      for (std::size_t i = before; i < added.size(); ++i)
        if (added[i] != option) added[i]->needs(option);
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

// The mode as a message names it.
std::string modeName(const Mode &mode) {
  return mode.option != nullptr ? mode.option : "reading a DEVICE";
}

bool takes(const Mode &mode, SharedOption option) {
  return std::find(mode.takes.begin(), mode.takes.end(), option) != mode.takes.end();
}

// What the parser's rules cannot see: the shared options the mode chosen
// does not take, and values that matter only in that mode.
void checkForMode(const Mode &mode, const std::vector<Shared> &shared, const RunOptions &options) {
  for (const Shared &given : shared) {
    if (given.option->count() > 0 && !takes(mode, given.which)) {
      throw CLI::ValidationError(modeName(mode) + " does not take " + given.option->get_name() +
                                 "; leave it out");
    }
  }
  if (mode.device == DeviceUse::Required && options.device.empty())
    throw CLI::ValidationError("DEVICE", mode.missingDevice);
  const OutputChoice &output = outputChoice(options.output.name);
  if (mode.outputs == OutputUse::Report && output.report == ReportFormat::None) {
    throw CLI::ValidationError(
        "--output", modeName(mode) + " reports as " + outputNamesWhere(&OutputChoice::report));
  }
  const bool displayGiven = std::any_of(shared.begin(), shared.end(), [](const Shared &given) {
    return given.which == SharedOption::Display && given.option->count() > 0;
  });
  if (displayGiven && !output.needsDisplay) {
    const std::string displays = outputNamesWhere(&OutputChoice::needsDisplay);
    throw CLI::ValidationError("--display", "only --output " + displays +
                                                " uses a display; with --output " + output.name +
                                                " it would have no effect. Add --output " +
                                                displays + " or leave --display out");
  }
  if (mode.check != nullptr) mode.check(options);
}

// --help's exit status: the codes every mode shares, then each mode's line.
std::string exitStatus() {
  std::string text =
      "Exit status: 0 success (stopped by SIGINT (Ctrl-C), SIGTERM, SIGHUP or SIGQUIT, --count\n"
      "reached, the reader of the output gone), 1 failure at run time, 2 usage error.\n";
  for (const Mode *mode : modeTable())
    if (mode->exitStatus != nullptr)
      text += "  " + modeName(*mode) + ": " + mode->exitStatus + "\n";
  return text;
}

}  // namespace

std::optional<int> parseOptions(int argc, char **argv, RunOptions &options, const Mode *&mode) {
  CLI::App app{description(), "mscmouse"};
  CLI::Option *device = app.add_option("DEVICE", options.device,
                                       "Serial device of the mouse (e.g. /dev/ttyS0, /dev/ttyUSB0)")
                            ->check(nonEmptyPath())
                            ->type_name("PATH");
  const std::vector<Shared> shared = addSharedOptions(app, options);
  const std::vector<ModeChoice> choices = addModeOptions(app, device);
  app.set_version_flag("--version", std::string("mscmouse ") + kVersion,
                       "Print the program's version and exit (e.g. --version)");
  app.footer(examples() + exitStatus());

  try {
    app.parse(argc, argv);
    const ModeChoice &choice = chosenMode(choices);
    checkForMode(*choice.mode, shared, options);
    mode = choice.mode;
  } catch (const CLI::Success &e) {  // --help, --version
    app.exit(e);
    return kExitSuccess;
  } catch (const CLI::ParseError &e) {
    return sayUsageError(app, e);
  }
  return std::nullopt;
}

std::vector<std::string> sharedOptionNames() {
  CLI::App app;
  RunOptions options;
  std::vector<std::string> names;
  for (const Shared &shared : addSharedOptions(app, options))
    names.push_back(shared.option->get_name());
  return names;
}

}  // namespace mscmouse
