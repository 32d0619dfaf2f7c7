// SPDX-License-Identifier: MIT
// Every mode against every option that all modes may be given: a mode
// refuses, with exit 2 and a message naming the option and the mode, each
// one it does not take, and takes the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mode.hpp"
#include "options.hpp"

namespace mscmouse {
namespace {

// A command line that chooses the mode and is complete without any shared
// option; and the shared options the mode takes, written out.
struct ModeCase {
  const char *option;  // the row's option; nullptr for the mode of a DEVICE alone
  std::vector<std::string> base;
  std::set<std::string> takes;
};

const std::vector<ModeCase> kModes = {
    {nullptr,
     {"/dev/ttyS0"},
     {"--baud", "--output", "--scroll-button", "--display", "--debug", "--count", "--stats",
      "--reconnect", "--record"}},
    {"--replay",
     {"--replay", "x.cap"},
     {"--baud", "--output", "--scroll-button", "--display", "--debug", "--count", "--stats",
      "--record"}},
    {"--demo",
     {"--demo"},
     {"--baud", "--output", "--scroll-button", "--display", "--debug", "--count", "--record"}},
    {"--diagnose", {"--diagnose", "/dev/ttyS0"}, {"--baud", "--output"}},
    // The X module's rule: the service's takes no rate but its own.
    {"--udev-rule", {"--udev-rule", "--for", "x11-module", "/dev/ttyS0"}, {"--baud"}},
};

// Each shared option with a value every mode that takes it accepts, and
// what else it needs to be accepted.
struct OptionCase {
  std::string name;
  std::vector<std::string> given;
  std::vector<std::string> alsoNeeds;
};

const std::vector<OptionCase> kOptions = {
    {"--baud", {"--baud", "2400"}, {}},
    {"--output", {"--output", "json"}, {}},
    {"--scroll-button", {"--scroll-button", "middle"}, {}},
    {"--display", {"--display", ":1"}, {"--output", "x11"}},
    {"--debug", {"--debug"}, {}},
    {"--count", {"--count", "3"}, {}},
    {"--stats", {"--stats"}, {}},
    {"--reconnect", {"--reconnect"}, {}},
    {"--record", {"--record", "test-never-written.cap"}, {}},
};

struct Parsed {
  std::optional<int> exitCode;
  std::string firstLine;  // of what it said on stderr
};

Parsed parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "mscmouse");
  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  RunOptions options;
  const Mode *mode = nullptr;
  testing::internal::CaptureStderr();
  Parsed parsed;
  parsed.exitCode = parseOptions(static_cast<int>(argv.size() - 1), argv.data(), options, mode);
  const std::string said = testing::internal::GetCapturedStderr();
  parsed.firstLine = said.substr(0, said.find('\n'));
  return parsed;
}

std::string join(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.begin(), more.begin(), more.end());
  return base;
}

TEST(ModeTable, EveryModeRefusesEachSharedOptionItDoesNotTake) {
  for (const ModeCase &mode : kModes) {
    const std::string modeName = mode.option != nullptr ? mode.option : "DEVICE alone";
    for (const OptionCase &option : kOptions) {
      const std::vector<std::string> arguments = with(mode.base, option.given);
      if (mode.takes.count(option.name) > 0) continue;
      const Parsed parsed = parse(arguments);
      EXPECT_EQ(parsed.exitCode, std::optional<int>(2)) << join(arguments);
      EXPECT_NE(parsed.firstLine.find(option.name), std::string::npos)
          << join(arguments) << ": " << parsed.firstLine;
      EXPECT_NE(parsed.firstLine.find(modeName), std::string::npos)
          << join(arguments) << ": " << parsed.firstLine;
    }
  }
}

TEST(ModeTable, EveryModeTakesTheSharedOptionsItsRowNames) {
  for (const ModeCase &mode : kModes) {
    for (const OptionCase &option : kOptions) {
      if (mode.takes.count(option.name) == 0) continue;
      const std::vector<std::string> arguments =
          with(with(mode.base, option.alsoNeeds), option.given);
      const Parsed parsed = parse(arguments);
      EXPECT_EQ(parsed.exitCode, std::nullopt) << join(arguments) << ": " << parsed.firstLine;
    }
  }
}

// The tables above must grow with the program's: a mode or a shared option
// they leave out would go untested.
TEST(ModeTable, TheCasesCoverEveryModeAndEverySharedOption) {
  for (const Mode *row : modeTable()) {
    const bool covered = std::any_of(kModes.begin(), kModes.end(), [&](const ModeCase &mode) {
      return (mode.option == nullptr) == (row->option == nullptr) &&
             (row->option == nullptr || std::string(mode.option) == row->option);
    });
    EXPECT_TRUE(covered) << (row->option != nullptr ? row->option : "the DEVICE mode")
                         << " has no case";
  }
  for (const std::string &name : sharedOptionNames()) {
    const bool covered = std::any_of(kOptions.begin(), kOptions.end(),
                                     [&](const OptionCase &option) { return option.name == name; });
    EXPECT_TRUE(covered) << name << " has no case";
  }
}

}  // namespace
}  // namespace mscmouse
