// SPDX-License-Identifier: MIT
// A port's settings text: parsed, refused with a reason, and carried into termios.
#include "line_settings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace mscmouse {
namespace {

TEST(LineSettings, ParsesFramingAndOptionalBaud) {
  const struct {
    const char *text;
    int dataBits;
    char parity;
    int stopBits;
    std::optional<int> baud;
  } cases[] = {{"8N2 1200", 8, 'N', 2, 1200},
               {"8N2", 8, 'N', 2, std::nullopt},
               {"7E1 9600", 7, 'E', 1, 9600},
               {"5O2 115200", 5, 'O', 2, 115200},
               {"6N1 300", 6, 'N', 1, 300}};
  // The texts are already in the form formatLineSettings writes, so each must survive the round
  // trip unchanged: "8N2" gives an empty baud and comes back with no blank or number after it.
  for (const auto &c : cases) {
    const LineSettings s = parseLineSettings(c.text);
    EXPECT_EQ(s.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(s.parity, c.parity) << c.text;
    EXPECT_EQ(s.stopBits, c.stopBits) << c.text;
    EXPECT_EQ(s.baud, c.baud) << c.text;
    EXPECT_EQ(formatLineSettings(s), c.text);
  }
}

// The reason shows which check refused the text. "8N2 1201" is well formed, so the rate itself is
// named; "8N2 12OO" (letters, not zeros) and "8N2 99999999999" (too big for an int) are refused
// for their form.
TEST(LineSettings, RejectsWhatTheLineCannotTakeSayingWhy) {
  const struct {
    const char *text;
    const char *reason;
  } cases[] = {{"", "needs data bits"},
               {"8N", "needs data bits"},
               {"9N2 1200", "data bits"},
               {"4N2", "data bits"},
               {"8M2 1200", "parity"},
               {"8n2", "parity"},
               {"8N3 1200", "stop bits"},
               {"8N2 1201", "1201 is not a supported"},
               {"8N21200", "a blank and the baud"},
               {"8N2 ", "a blank and the baud"},
               {"8N2 12OO", "a blank and the baud"},
               {"8N2  1200", "a blank and the baud"},
               {"8N2 99999999999", "a blank and the baud"}};
  for (const auto &c : cases) {
    try {
      parseLineSettings(c.text);
      // Reached only when the parse returned; an exception of another type passes the catch below
      // and fails the test as well.
      ADD_FAILURE() << "accepted \"" << c.text << '"';
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << '"' << c.text << "\": " << e.what();
    }
  }
}

TEST(LineSettings, TermiosCarriesTheSettingsInRawMode) {
  for (const char *text : {"8N2 1200", "7E1 9600", "8O2 115200", "5N1 300"}) {
    termios line{};
    // Start from a cooked line with parity and hardware flow control on, so that flags merely left
    // alone show up: "8N2" must clear PARENB, and "7E1" must clear PARODD or it would read back as
    // odd.
    line.c_lflag = ICANON | ECHO | ISIG;
    line.c_iflag = ICRNL | IXON;
    line.c_oflag = OPOST;
    line.c_cflag = PARENB | PARODD | CRTSCTS;
    const LineSettings wanted = parseLineSettings(text);
    applyLineSettings(line, wanted);
    EXPECT_EQ(formatLineSettings(lineSettingsOf(line)), text);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u) << text;
    EXPECT_EQ(line.c_iflag & (ICRNL | IXON), 0u) << text;
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u) << text;
    // Neither flag was set above. Without CREAD nothing is received, and without CLOCAL the line
    // heeds the modem's carrier signal.
    EXPECT_NE(line.c_cflag & CREAD, 0u) << text;
    EXPECT_NE(line.c_cflag & CLOCAL, 0u) << text;
  }
}

TEST(LineSettings, SettingsWithoutBaudKeepTheLineSpeed) {
  termios line{};
  // A zeroed termios holds B0, so a speed of 4800 can only have been kept.
  cfsetispeed(&line, B4800);
  cfsetospeed(&line, B4800);
  applyLineSettings(line, parseLineSettings("8N2"));
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B4800));
}

}  // namespace
}  // namespace mscmouse
