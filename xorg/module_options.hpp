// SPDX-License-Identifier: MIT
// The options of one InputDevice section, read once when the server adds
// the device: what the module uses, the values it refuses, and the options
// it takes no notice of.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace mscmouse {

// One option of the section as the server holds it; value is empty for an
// option written without one.
struct SectionOption {
  std::string name;
  std::string value;
};

struct ModuleOptions {
  std::string path;  // Option "Device"
  int baud = 1200;
  bool debug = false;
  // The X button that the mouse's left, middle and right send.
  std::array<int, 3> buttons{1, 2, 3};
  int scrollButton = 0;  // an X button 1 to 3; 0 off
};

struct OptionsVerdict {
  // Empty when the section is refused; refusals then says why, a line for
  // each option that cannot be used.
  std::optional<ModuleOptions> options;
  std::vector<std::string> refusals;
  // A line for each option of the section that mscmouse does not use,
  // with what to use instead where there is something.
  std::vector<std::string> notUsed;
};

// Every option of the section in the server's order; the first of two with
// the same name counts, as in the server.
OptionsVerdict readModuleOptions(const std::vector<SectionOption> &section);

// Option names as the server compares them: case, '_' and ' ' do not count.
bool sameOptionName(const std::string &a, const std::string &b);

// Readers of one option's value, for the settable properties as well: the
// value, or nothing when the text is not one.
std::optional<int> baudOption(const std::string &text);
std::optional<int> scrollButtonOption(const std::string &text);

}  // namespace mscmouse
