// SPDX-License-Identifier: MIT
// The InputDevice section's options: the module's own, each read one way
// and refused as written when it cannot be used; the server's, left to it;
// the rest said to be unused, with what to use instead where there is one.
#include "module_options.hpp"

#include <cctype>
#include <cstddef>

#include "line_rate.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// More digits than any rate or button has; stops an overflow before it.
constexpr std::size_t kMostDigits = 9;
// The host hands each X button on in an unsigned char, which holds no more than this.
constexpr int kMostXButton = 255;

// Gives the form in which names are compared: "Scroll_Button" and "scroll button" both become
// "scrollbutton".
std::string normalName(const std::string &name) {
  std::string out;
  // tolower takes only values of unsigned char (or EOF), and a plain char above 127 may be
  // negative, hence the inner cast.
  for (const char c : name)
    if (c != '_' && c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Digits and nothing else: no sign, no blank, no fraction.
std::optional<int> wholeNumber(const std::string &text) {
  // Nine digits reach at most 999999999, which fits a 32-bit int. Leading zeros count too, so
  // "0000001200" is refused for its ten characters.
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "120" goes 1, 12, 120.
    value = value * 10 + (c - '0');
  }
  return value;
}

// The server's words for a boolean; an option given without a value is on,
// as the server reads every boolean option.
std::optional<bool> booleanOption(const std::string &text) {
  // Case is dropped but blanks are not, so "Yes" is on while "on " is no boolean at all.
  std::string word;
  for (const char c : text) word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *on : {"", "1", "on", "true", "yes"})
    if (word == on) return true;
  for (const char *off : {"0", "off", "false", "no"})
    if (word == off) return false;
  return std::nullopt;
}

// One to three X buttons, for left, middle and right, separated by blanks.
std::optional<std::array<int, 3>> buttonMappingOption(const std::string &text) {
  // Places not written keep these defaults: "3" alone gives 3, 2, 3.
  std::array<int, 3> buttons{1, 2, 3};
  std::size_t count = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find_first_of(" \t", at);
    // For the last number end is npos, and substr cuts the huge length down to what is left. An
    // empty text or a leading blank gives an empty piece, which wholeNumber refuses.
    const std::optional<int> button = wholeNumber(text.substr(at, end - at));
    // The count is tested before the store below, so a fourth number is refused instead of being
    // written past the array.
    if (!button || *button < 1 || *button > kMostXButton || count == buttons.size())
      return std::nullopt;
    buttons[count++] = *button;
    if (end == std::string::npos) return buttons;
    // Skips a whole run of blanks, so several between two numbers count as one.
    at = text.find_first_not_of(" \t", end);
    if (at == std::string::npos) return std::nullopt;  // blanks at the end
  }
}

// Only the value is made safe, since the name comes from the module's own table and not from the
// section.
std::string quoted(const std::string &name, const std::string &value) {
  return "Option \"" + name + "\" \"" + terminalSafe(value) + "\"";
}

constexpr const char *kNotAdded = " The device is not added.";

// Refuses only an empty path. Whether the port exists or opens is not looked at here.
std::optional<std::string> pathOption(const std::string &text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Stores a value that was read and says whether there was one. Without one the field keeps what it
// had, which is the default.
template <typename Value, typename Field>
bool into(const std::optional<Value> &read, Field &field) {
  if (read) field = *read;
  return read.has_value();
}

// The module's own options: each takes its value into the record, or says
// what it should have been, after the value quoted, in the line that
// refuses the device.
struct OwnOption {
  // The spelling shown in a refusal, however the section wrote the name.
  const char *name;
  // Returns false when the value is refused. A plain function pointer is enough because the
  // lambdas in the table capture nothing.
  bool (*take)(const std::string &value, ModuleOptions &options);
  // A function and not a fixed text, because the BaudRate line puts in the list from
  // supportedBauds() when it is asked for.
  std::string (*wanted)();
};

const OwnOption kOwnOptions[] = {
    {"Device",
     [](const std::string &value, ModuleOptions &options) {
       return into(pathOption(value), options.path);
     },
     [] {
       return std::string(
           " names no serial port; name the mouse's, e.g. Option \"Device\" "
           "\"/dev/ttyS0\".");
     }},
    {"BaudRate",
     [](const std::string &value, ModuleOptions &options) {
       return into(baudOption(value), options.baud);
     },
     [] {
       return " is not a rate the serial line can take; use one of " + supportedBauds() +
              ", in digits (Mouse Systems mice send at 1200).";
     }},
    {"ButtonMapping",
     [](const std::string &value, ModuleOptions &options) {
       return into(buttonMappingOption(value), options.buttons);
     },
     [] {
       return std::string(
           " is not one to three X button numbers (1 to 255) for left, middle and right, "
           "separated by blanks, such as \"3 2 1\".");
     }},
    {"ScrollButton",
     [](const std::string &value, ModuleOptions &options) {
       return into(scrollButtonOption(value), options.scrollButton);
     },
     [] { return std::string(" is not the X button to scroll with, 1, 2 or 3, or 0 for none."); }},
    {"Debug",
     [](const std::string &value, ModuleOptions &options) {
       return into(booleanOption(value), options.debug);
     },
     [] { return std::string(" is neither on nor off (nor yes, no, true, false, 1, 0)."); }},
};

// What the server reads itself in every InputDevice section, or adds to
// it: never the module's to report.
const char *const kServerOptions[] = {
    "Identifier",
    "Driver",
    "_source",
    "config_info",
    "AutoServerLayout",
    "CorePointer",
    "CoreKeyboard",
    "AlwaysCore",
    "SendCoreEvents",
    "Floating",
    "Ignore",
    "TransformationMatrix",
    "AccelerationProfile",
    "AccelerationScheme",
    "AccelerationNumerator",
    "AccelerationDenominator",
    "AccelerationThreshold",
    "AccelerationProfileAveraging",
    "AdaptiveDeceleration",
    "ConstantDeceleration",
    "ExpectedRate",
    "Softening",
    "VelocityAbsDiff",
    "VelocityInitialRange",
    "VelocityRelDiff",
    "VelocityReset",
    "VelocityScale",
    "VelocityTrackerCount",
};

// Options of other mouse set-ups, and what to do instead with this one.
const struct {
  const char *name;
  // Set between ": " and a full stop by notUsedLine, so it starts in lower case unless it opens
  // with a name, and has no stop of its own.
  const char *hint;
} kOtherMiceOptions[] = {
    {"Protocol", "it reads only the Mouse Systems protocol, the one this mouse speaks"},
    {"EmulateWheel", "to scroll by holding a button and moving, use Option \"ScrollButton\""},
    {"EmulateWheelButton", "use Option \"ScrollButton\" to name the button to scroll with"},
    {"EmulateWheelTimeout", "Option \"ScrollButton\" clicks when the button is not moved"},
    {"EmulateWheelInertia", "Option \"ScrollButton\" scrolls in proportion to the motion"},
    {"XAxisMapping", "Option \"ScrollButton\" scrolls both ways"},
    {"YAxisMapping", "Option \"ScrollButton\" scrolls both ways"},
    {"ZAxisMapping", "a Mouse Systems mouse has no wheel; use Option \"ScrollButton\""},
    {"Emulate3Buttons", "a Mouse Systems mouse has a middle button of its own"},
    {"Emulate3Timeout", "a Mouse Systems mouse has a middle button of its own"},
    {"ChordMiddle", "a Mouse Systems mouse has a middle button of its own"},
    {"Buttons", "the mouse has three buttons; Option \"ButtonMapping\" says what they send"},
    {"SampleRate",
     "a serial mouse sends at its own rate; the server's acceleration options set "
     "the speed"},
    {"Resolution",
     "a serial mouse has no resolution to set; the server's acceleration options "
     "set the speed"},
    {"ClearDTR", "DTR and RTS stay raised: the mouse draws its power from them"},
    {"ClearRTS", "DTR and RTS stay raised: the mouse draws its power from them"},
    {"DataBits", "the line is always 8 data bits, no parity and 2 stop bits"},
    {"StopBits", "the line is always 8 data bits, no parity and 2 stop bits"},
    {"Parity", "the line is always 8 data bits, no parity and 2 stop bits"},
};

// Builds the whole warning, for instance: Option "Buttons" "5" is not used by mscmouse: the mouse
// has three buttons, and so on. An option without a value shows its name alone, and one without a
// hint gets the list of the module's options.
std::string notUsedLine(const SectionOption &option) {
  std::string line = "Option \"" + terminalSafe(option.name) + "\"";
  if (!option.value.empty()) line += " \"" + terminalSafe(option.value) + "\"";
  line += " is not used by mscmouse";
  for (const auto &other : kOtherMiceOptions)
    if (sameOptionName(option.name, other.name)) return line + ": " + other.hint + ".";
  return line +
         "; its options are Device, BaudRate, ButtonMapping, ScrollButton and Debug "
         "(mscmouse(4)).";
}

bool isServerOption(const std::string &name) {
  for (const char *server : kServerOptions)
    if (sameOptionName(name, server)) return true;
  return false;
}

}  // namespace

bool sameOptionName(const std::string &a, const std::string &b) {
  return normalName(a) == normalName(b);
}

std::optional<int> baudOption(const std::string &text) {
  const std::optional<int> baud = wholeNumber(text);
  // Digits alone are not enough: the number must also be a rate that speedForBaud knows, the same
  // test mscModuleSetBaud makes.
  if (!baud || !speedForBaud(*baud)) return std::nullopt;
  return baud;
}

std::optional<int> scrollButtonOption(const std::string &text) {
  const std::optional<int> button = wholeNumber(text);
  // No lower bound is needed, since wholeNumber never gives a negative number; 0 passes and means
  // no scroll button.
  if (!button || *button > 3) return std::nullopt;
  return button;
}

// Goes through the whole section before judging it, so one start of the server shows every
// complaint and not just the first.
OptionsVerdict readModuleOptions(const std::vector<SectionOption> &section) {
  OptionsVerdict verdict;
  ModuleOptions options;
  std::vector<std::string> seen;
  bool hasDevice = false;
  for (const SectionOption &option : section) {
    const std::string name = normalName(option.name);
    bool repeated = false;
    for (const std::string &before : seen) repeated = repeated || before == name;
    // Skipped before its value is looked at, and without a log line. A refused first one still
    // counts: Debug "maybe" followed by Debug "on" refuses the device.
    if (repeated) continue;
    seen.push_back(name);
    const OwnOption *own = nullptr;
    for (const OwnOption &candidate : kOwnOptions)
      if (sameOptionName(option.name, candidate.name)) own = &candidate;
    if (own != nullptr) {
      // Noted even when the value is then refused, so an empty Device gets its own line and not
      // the one about a missing Device as well.
      hasDevice = hasDevice || sameOptionName(option.name, "Device");
      // A refused value leaves its default in options, which does no harm because one refusal
      // keeps the record from being handed out.
      if (!own->take(option.value, options))
        verdict.refusals.push_back(quoted(own->name, option.value) + own->wanted() + kNotAdded);
    } else if (!isServerOption(option.name)) {
      verdict.notUsed.push_back(notUsedLine(option));
    }
  }
  if (!hasDevice)
    verdict.refusals.push_back(
        std::string("no Option \"Device\"; name the mouse's serial port, e.g. Option \"Device\" "
                    "\"/dev/ttyS0\".") +
        kNotAdded);
  // The record goes out only when nothing was refused, so a caller that finds options set has a
  // path and usable values. Unused options alone do not hold it back.
  if (verdict.refusals.empty()) verdict.options = options;
  return verdict;
}

}  // namespace mscmouse
