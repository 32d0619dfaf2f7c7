// SPDX-License-Identifier: MIT
// The InputDevice section's options as the module reads them, without a
// server: each value taken or refused as written, and the options it does
// not use named.
#include "module_options.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace mscmouse {
namespace {

// Feeds sections of name and value pairs to readModuleOptions and checks the three parts of its
// verdict: the options read, the refusals and the options not used. The tests of one option run a
// table of rows through expectRead, which builds a section with readWith and then judges either
// the value read or the single refusal. A sentinel in a row's result column marks a refusal. The
// later tests look at whole sections, where defaults, repeated names and several errors at once
// come into play.
const SectionOption kDevice{"Device", "/dev/ttyS0"};

// The usable Device comes first, so a refusal can only stem from what more adds; readWith({})
// gives a section with Device alone.
OptionsVerdict readWith(const std::vector<SectionOption> &more) {
  std::vector<SectionOption> section{kDevice};
  section.insert(section.end(), more.begin(), more.end());
  return readModuleOptions(section);
}

// Used only in failure messages: each line goes on an indented line of its own, and an empty list
// reads " (none)" instead of leaving the message blank at its end.
std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += "\n  " + line;
  return text.empty() ? " (none)" : text;
}

// Refusals are compared as whole strings, so a change to the list of rates or its wording in the
// module has to be made here too.
const char *const kRates =
    "300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, in digits (Mouse Systems mice "
    "send at 1200).";

// Reads a section with Device and option = value. When taken is expected,
// check looks at what it gave; otherwise the one refusal must be the value
// quoted as written, then wanted.
template <typename Check>
void expectRead(const char *caseName, const char *option, const char *value, bool taken,
                const std::string &wanted, Check check) {
  const OptionsVerdict verdict = readWith({{option, value}});
  if (taken) {
    // A failed ASSERT returns from expectRead alone, not from the test that called it: the empty
    // options are not dereferenced, and the table goes on with its next row.
    ASSERT_TRUE(verdict.options) << caseName << ": refused:" << joined(verdict.refusals);
    check(*verdict.options);
    return;
  }
  EXPECT_FALSE(verdict.options) << caseName << ": \"" << value << "\" was taken";
  // For option Debug and value "maybe" this gives: Option "Debug" "maybe", then wanted, then the
  // closing sentence. Comparing the whole list also fails on a second, unexpected refusal.
  const std::vector<std::string> expected{std::string("Option \"") + option + "\" \"" + value +
                                          "\"" + wanted + " The device is not added."};
  EXPECT_EQ(verdict.refusals, expected) << caseName;
}

// Two conditions have to hold: the text is digits throughout, and the number is one of the listed
// rates. "02400" passes both and gives 2400, while "1234" passes the first and fails the second.
// "1200.5" and "+1200" are refused although they begin with or contain a good rate, so a parser
// that stops at the first odd character would fail here. 0 can mark a refusal because "0" is
// itself no rate.
TEST(ModuleOptions, BaudRateIsAWholeRateTheLineTakesInDigits) {
  const struct {
    const char *name;
    const char *value;
    int baud;  // 0: refused
  } cases[] = {
      {"the mouse's own", "1200", 1200},
      {"the fastest", "115200", 115200},
      {"the slowest", "300", 300},
      {"leading zero, still digits", "02400", 2400},
      {"a fraction", "1200.5", 0},
      {"a blank after", "2400 ", 0},
      {"a blank before", " 2400", 0},
      {"a word", "fast", 0},
      {"empty", "", 0},
      {"too large for any integer", "99999999999", 0},
      {"digits, but no rate of the line", "1234", 0},
      {"a sign", "+1200", 0},
      {"negative", "-1200", 0},
      {"zero", "0", 0},
  };
  for (const auto &c : cases)
    expectRead(c.name, "BaudRate", c.value, c.baud != 0,
               std::string(" is not a rate the serial line can take; use one of ") + kRates,
               [&c](const ModuleOptions &read) { EXPECT_EQ(read.baud, c.baud) << c.name; });
}

// Numbers fill left, middle and right in that order, and a button left out keeps its own: "3 1"
// gives {3, 1, 3}. The same X button may appear twice, as "2" shows with {2, 2, 3}. A fourth
// number is refused, not ignored.
TEST(ModuleOptions, ButtonMappingIsOneToThreeXButtonsSeparatedByBlanks) {
  const struct {
    const char *name;
    const char *value;
    std::array<int, 3> buttons;  // all 0: refused
  } cases[] = {
      {"left-handed", "3 2 1", {3, 2, 1}},
      {"two given, right keeps its own", "3 1", {3, 1, 3}},
      {"one given", "2", {2, 2, 3}},
      {"tabs and runs of blanks", "1\t2  3", {1, 2, 3}},
      {"the highest X button", "255 1 1", {255, 1, 1}},
      {"not a number", "1 x 3", {0, 0, 0}},
      {"empty", "", {0, 0, 0}},
      {"button 0", "0 2 3", {0, 0, 0}},
      {"past the highest", "256", {0, 0, 0}},
      {"four buttons", "1 2 3 4", {0, 0, 0}},
      {"a blank before", " 3 2 1", {0, 0, 0}},
      {"a blank after", "3 2 1 ", {0, 0, 0}},
      {"commas", "3,2,1", {0, 0, 0}},
      {"a fraction", "1.0 2 3", {0, 0, 0}},
  };
  // The first entry is enough to tell a refused row, since no accepted mapping can hold a 0.
  for (const auto &c : cases)
    expectRead(c.name, "ButtonMapping", c.value, c.buttons[0] != 0,
               " is not one to three X button numbers (1 to 255) for left, middle and right, "
               "separated by blanks, such as \"3 2 1\".",
               [&c](const ModuleOptions &read) { EXPECT_EQ(read.buttons, c.buttons) << c.name; });
}

// Here an empty value is accepted and means on, unlike for BaudRate, ButtonMapping and
// ScrollButton, which refuse it. Case does not matter, but a number other than 0 and 1 is refused,
// not read as true. Refused rows carry -1 because 0 stands for off.
TEST(ModuleOptions, DebugIsOneOfTheServersBooleans) {
  const struct {
    const char *name;
    const char *value;
    int debug;  // -1: refused
  } cases[] = {
      {"on", "on", 1},
      {"off", "off", 0},
      {"capitals", "On", 1},
      {"yes", "yes", 1},
      {"no", "no", 0},
      {"true", "true", 1},
      {"false", "FALSE", 0},
      {"one", "1", 1},
      {"zero", "0", 0},
      {"given without a value, as the server reads booleans", "", 1},
      {"a word", "maybe", -1},
      {"a blank after", "on ", -1},
      {"another number", "2", -1},
  };
  for (const auto &c : cases)
    expectRead(c.name, "Debug", c.value, c.debug >= 0,
               " is neither on nor off (nor yes, no, true, false, 1, 0).",
               [&c](const ModuleOptions &read) { EXPECT_EQ(read.debug, c.debug == 1) << c.name; });
}

// 0 is a valid answer here, no scroll button, so a refused row needs -1 and the test for taken is
// button >= 0. The text "-1" is refused like any other number outside 0 to 3.
TEST(ModuleOptions, ScrollButtonIsAnXButtonOrNone) {
  const struct {
    const char *name;
    const char *value;
    int button;  // -1: refused
  } cases[] = {
      {"off", "0", 0},
      {"left", "1", 1},
      {"middle", "2", 2},
      {"right", "3", 3},
      {"no such button", "4", -1},
      {"negative", "-1", -1},
      {"empty", "", -1},
      {"a name", "middle", -1},
      {"a blank after", "2 ", -1},
  };
  for (const auto &c : cases)
    expectRead(
        c.name, "ScrollButton", c.value, c.button >= 0,
        " is not the X button to scroll with, 1, 2 or 3, or 0 for none.",
        [&c](const ModuleOptions &read) { EXPECT_EQ(read.scrollButton, c.button) << c.name; });
}

// Device is the one option a section has to give. The default mapping sends each button as itself,
// and Device, being used, must not turn up in notUsed.
TEST(ModuleOptions, ASectionWithoutItsOptionsGetsTheDefaults) {
  const OptionsVerdict verdict = readWith({});
  ASSERT_TRUE(verdict.options) << joined(verdict.refusals);
  EXPECT_EQ(verdict.options->path, "/dev/ttyS0");
  EXPECT_EQ(verdict.options->baud, 1200);
  EXPECT_FALSE(verdict.options->debug);
  EXPECT_EQ(verdict.options->buttons, (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(verdict.options->scrollButton, 0);
  EXPECT_EQ(verdict.notUsed, std::vector<std::string>{});
}

// Reading goes on after the first bad option, so one attempt shows the user every line to mend.
// The order counts as well: with BaudRate "fast", Debug "maybe" and no Device, the two bad values
// come first and the missing Device last. A Device that is absent and one that is empty get
// different lines.
TEST(ModuleOptions, SectionsAreRefusedWithALineForEachUnusableOption) {
  const std::string noDevice =
      "no Option \"Device\"; name the mouse's serial port, e.g. Option \"Device\" "
      "\"/dev/ttyS0\". The device is not added.";
  // In the last row the value holds the single byte 0x1b, while the refusal must show it as the
  // four characters \x1b; the printable "[2J00" after it stays as it is.
  const struct {
    const char *name;
    std::vector<SectionOption> section;
    std::vector<std::string> refusals;
  } cases[] = {
      {"no Device", {{"BaudRate", "1200"}}, {noDevice}},
      {"an empty Device",
       {{"Device", ""}},
       {"Option \"Device\" \"\" names no serial port; name the mouse's, e.g. Option \"Device\" "
        "\"/dev/ttyS0\". The device is not added."}},
      {"two bad values and no Device",
       {{"BaudRate", "fast"}, {"Debug", "maybe"}},
       {std::string("Option \"BaudRate\" \"fast\" is not a rate the serial line can take; use "
                    "one of ") +
            kRates + " The device is not added.",
        "Option \"Debug\" \"maybe\" is neither on nor off (nor yes, no, true, false, 1, 0). The "
        "device is not added.",
        noDevice}},
      // Quoted as written, but nothing from the file reaches the log raw.
      {"control bytes in a value",
       {kDevice, {"BaudRate", "12\x1b[2J00"}},
       {std::string("Option \"BaudRate\" \"12\\x1b[2J00\" is not a rate the serial line can "
                    "take; use one of ") +
        kRates + " The device is not added."}},
  };
  // Sections go in directly, not through readWith, whose Device would hide the cases that lack
  // one.
  for (const auto &c : cases) {
    const OptionsVerdict verdict = readModuleOptions(c.section);
    EXPECT_FALSE(verdict.options) << c.name;
    EXPECT_EQ(verdict.refusals, c.refusals) << c.name << ":" << joined(verdict.refusals);
  }
}

// Case, underscores and blanks in a name make no difference, so "baud_rate" and "BAUD RATE" are
// both BaudRate. The second one's "fast" would be refused if it were read; that the section is
// accepted shows a later duplicate is not even checked.
TEST(ModuleOptions, NamesAreComparedAsTheServerDoesAndTheFirstCounts) {
  const OptionsVerdict verdict = readModuleOptions({{"device", "/dev/ttyUSB0"},
                                                    {"baud_rate", "9600"},
                                                    {"BAUD RATE", "fast"},
                                                    {"scrollbutton", "2"},
                                                    {"Device", "/dev/ttyS1"}});
  ASSERT_TRUE(verdict.options) << joined(verdict.refusals);
  EXPECT_EQ(verdict.options->path, "/dev/ttyUSB0");
  EXPECT_EQ(verdict.options->baud, 9600);
  EXPECT_EQ(verdict.options->scrollButton, 2);
  // The passed-over duplicates are not reported as unused either.
  EXPECT_EQ(verdict.notUsed, std::vector<std::string>{});
}

// An unused option earns a line but does not keep the device from being added. The line quotes the
// name as the section spells it, even when it was matched in another case, and leaves out the
// value when that is empty: Option "emulate3buttons" is not used. A name with no advice of its own
// gets the list of the module's options.
TEST(ModuleOptions, OptionsItDoesNotUseAreNamedOnceWithWhatToUseInstead) {
  const struct {
    const char *name;
    SectionOption option;
    const char *line;  // null: the server's own, never reported
  } cases[] = {
      {"another protocol",
       {"Protocol", "Microsoft"},
       "Option \"Protocol\" \"Microsoft\" is not used by mscmouse: it reads only the Mouse Systems "
       "protocol, the one this mouse speaks."},
      {"wheel emulation",
       {"EmulateWheel", "on"},
       "Option \"EmulateWheel\" \"on\" is not used by mscmouse: to scroll by holding a button and "
       "moving, use Option \"ScrollButton\"."},
      {"its button",
       {"EmulateWheelButton", "2"},
       "Option \"EmulateWheelButton\" \"2\" is not used by mscmouse: use Option \"ScrollButton\" "
       "to name the button to scroll with."},
      {"middle-button emulation, its name in another case",
       {"emulate3buttons", ""},
       "Option \"emulate3buttons\" is not used by mscmouse: a Mouse Systems mouse has a middle "
       "button of its own."},
      {"a line setting",
       {"StopBits", "1"},
       "Option \"StopBits\" \"1\" is not used by mscmouse: the line is always 8 data bits, no "
       "parity and 2 stop bits."},
      {"an option of no mouse at all",
       {"Colour", "red"},
       "Option \"Colour\" \"red\" is not used by mscmouse; its options are Device, BaudRate, "
       "ButtonMapping, ScrollButton and Debug (mscmouse(4))."},
      {"the server's Identifier", {"identifier", "msc"}, nullptr},
      {"the server's Driver", {"driver", "mscmouse"}, nullptr},
      {"the server's layout", {"AutoServerLayout", "on"}, nullptr},
      {"the server's core pointer", {"CorePointer", ""}, nullptr},
      {"the server's core events", {"SendCoreEvents", "on"}, nullptr},
      {"the server's AlwaysCore", {"AlwaysCore", "on"}, nullptr},
      {"the server's floating", {"Floating", "off"}, nullptr},
      {"the server's acceleration", {"AccelerationProfile", "-1"}, nullptr},
      {"the server's deceleration", {"ConstantDeceleration", "2"}, nullptr},
      {"the server's matrix", {"TransformationMatrix", "1 0 0 0 1 0 0 0 1"}, nullptr},
  };
  for (const auto &c : cases) {
    // Given twice: said once.
    const OptionsVerdict verdict = readWith({c.option, c.option});
    ASSERT_TRUE(verdict.options) << c.name << ": refused:" << joined(verdict.refusals);
    // A std::string must not be built from a null pointer, so the server's own options are turned
    // into an empty list here.
    const std::vector<std::string> expected =
        c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{};
    EXPECT_EQ(verdict.notUsed, expected) << c.name << ":" << joined(verdict.notUsed);
  }
}

// These helpers return an optional: a number compares equal only when a value is held, and nullopt
// stands for a refusal. "4800.0" is refused although it equals a rate, because only digits count.
TEST(ModuleOptions, SingleValuesReadAsTheirOptionsDo) {
  EXPECT_EQ(baudOption("4800"), 4800);
  EXPECT_EQ(baudOption("4800.0"), std::nullopt);
  EXPECT_EQ(baudOption("1000"), std::nullopt);
  EXPECT_EQ(scrollButtonOption("3"), 3);
  EXPECT_EQ(scrollButtonOption("9"), std::nullopt);
}

}  // namespace
}  // namespace mscmouse
