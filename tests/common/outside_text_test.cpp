// SPDX-License-Identifier: MIT
// Text from outside as the terminal and the JSON report see it: escape
// sequences, stray bytes and malformed UTF-8 never come through raw.
#include "outside_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell_paste.hpp"

namespace mscmouse {
namespace {

// The input is a std::string, not a C string, so that a row can hold a nul byte by giving its
// length.
struct Case {
  const char *name;
  std::string input;
  std::string expected;
};

// An unsafe byte becomes \x and two lowercase hex digits. Backslashes are doubled so that the
// result stays unambiguous: a real escape byte shows as \x1b, while those four characters typed as
// text show as \\x1b. A C1 control is escaped even when it is valid UTF-8, so U+009B goes and
// U+00A0, just past that range, stays.
TEST(TerminalSafe, EscapesWhatCouldSteerATerminal) {
  const Case cases[] = {
      {"plain path", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"empty", "", ""},
      {"escape sequence", "evil\x1b]0;owned\x07", "evil\\x1b]0;owned\\x07"},
      {"newline and carriage return", "a\nb\rc", "a\\x0ab\\x0dc"},
      {"tab", "a\tb", "a\\x09b"},
      {"nul byte", std::string("a\0b", 3), "a\\x00b"},
      {"delete", "a\x7f", "a\\x7f"},
      {"backslash doubled", "a\\x1b", "a\\\\x1b"},
      {"utf-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xad",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xad"},
      {"c1 control encoded as utf-8",
       "a\xc2\x9b"
       "31m",
       "a\\xc2\\x9b31m"},
      {"first character after c1 kept", "\xc2\xa0", "\xc2\xa0"},
      {"lone c1 byte",
       "a\x9b"
       "31m",
       "a\\x9b31m"},
      {"latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"stray continuation", "\x80x", "\\x80x"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"sequence cut short at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"sequence cut short by ascii", "\xe2\x82z", "\\xe2\\x82z"},
      {"quote kept", "say \"hi\"", "say \"hi\""},
  };
  for (const Case &c : cases) EXPECT_EQ(terminalSafe(c.input), c.expected) << "case: " << c.name;
}

// One replacement stands for each bad byte, not for each bad sequence: the three bytes of a
// surrogate give three. Control bytes pass through here, unlike in terminalSafe.
TEST(Utf8Safe, ReplacesEachByteThatIsNotUtf8) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  const Case cases[] = {
      {"plain path", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"utf-8 kept", "caf\xc3\xa9 \xf0\x9f\x90\xad", "caf\xc3\xa9 \xf0\x9f\x90\xad"},
      {"control bytes left to the json writer", "a\x1b\n", "a\x1b\n"},
      {"latin-1 byte", "caf\xe9", "caf" + r},
      {"two bad bytes, two replacements", "\xff\xfe", r + r},
      {"overlong", "\xc0\xaf", r + r},
      {"surrogate", "\xed\xa0\x80", r + r + r},
      {"cut short", "x\xe2\x82", "x" + r + r},
      {"replacement character itself kept", r, r},
  };
  for (const Case &c : cases) EXPECT_EQ(utf8Safe(c.input), c.expected) << "case: " << c.name;
}

// The word takes the plainest form that works: bare, then '...', then $'...' once a control byte
// or malformed UTF-8 has to be written as an escape. Valid UTF-8 stays readable in the quoted
// forms. Inside '...' a single quote has to close, escape and reopen, so it's becomes 'it'\''s';
// inside $'...' a backslash before it is enough.
TEST(ShellWord, ShownSafelyAndPastedAsTheseBytes) {
  const Case cases[] = {
      {"plain path", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"by-id name", "/dev/serial/by-id/usb-FTDI_A6:x=1,y@2%+.-",
       "/dev/serial/by-id/usb-FTDI_A6:x=1,y@2%+.-"},
      {"empty", "", "''"},
      {"space", "a b", "'a b'"},
      {"second command", "x; rm -rf ~", "'x; rm -rf ~'"},
      {"command substitution", "$(reboot)", "'$(reboot)'"},
      {"backquotes", "`reboot`", "'`reboot`'"},
      {"glob", "/dev/tty*", "'/dev/tty*'"},
      {"backslash single", "mscmouse@tty\\x2d", "'mscmouse@tty\\x2d'"},
      {"systemd unit of a by-id path",
       "mscmouse@serial-by\\x2did-usb\\x2dFTDI_FT232R_A6\\x2dif00\\x2dport0.service",
       "'mscmouse@serial-by\\x2did-usb\\x2dFTDI_FT232R_A6\\x2dif00\\x2dport0.service'"},
      {"backslash at the end", "a\\", "'a\\'"},
      {"single quote", "it's", "'it'\\''s'"},
      {"double quote", "say \"hi\"", "'say \"hi\"'"},
      {"utf-8", "caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"newline", "a\nb", "$'a\\x0ab'"},
      {"escape sequence", "x\x1b]0;owned\x07", "$'x\\x1b]0;owned\\x07'"},
      {"control byte, backslash and quote", "it's\t\\x", "$'it\\'s\\x09\\\\x'"},
      {"escape before a hex digit",
       "\x1b"
       "1",
       "$'\\x1b1'"},
      {"c1 control", "a\xc2\x9b", "$'a\\xc2\\x9b'"},
      {"latin-1 byte", "caf\xe9", "$'caf\\xe9'"},
      {"utf-8 beside a control byte", "caf\xc3\xa9\x7f", "$'caf\xc3\xa9\\x7f'"},
  };
  // Each row is checked three ways: the exact text, that a terminal can show it, and that a shell
  // reads it back as the input bytes. The last catches an expected value that is itself quoted
  // wrongly.
  for (const Case &c : cases) {
    const std::string shown = shellWord(c.input);
    // terminalSafe changes a backslash by doubling it and an unsafe byte by escaping it. If
    // doubling the backslashes alone gives the same text, the word held no unsafe byte.
    EXPECT_EQ(shown, c.expected) << "case: " << c.name;
    // Nothing in it that a terminal obeys or cannot show.
    EXPECT_EQ(terminalSafe(shown),
              [&] {
                std::string doubled;
                // The word 'a\' becomes 'a\\' here; all other characters are copied as they are,
                // so a raw control byte left in the word would make the two sides differ.
                for (const char ch : shown)
                  doubled += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
                return doubled;
              }())
        << "case: " << c.name;
    // $'...' is bash's; a word without it is for any POSIX shell.
    EXPECT_EQ(pastedInto(shown.rfind("$'", 0) == 0 ? "bash" : "sh", shown), c.input)
        << "case: " << c.name;
  }
}

}  // namespace
}  // namespace mscmouse
