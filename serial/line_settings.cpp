// SPDX-License-Identifier: MIT
// Parses a port's settings text and turns it into termios.
#include "line_settings.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "line_rate.hpp"

namespace mscmouse {
namespace {

// Values outside 5 to 7 fall to CS8, so a LineSettings not built by the parser still yields a
// valid size.
tcflag_t sizeFlag(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// CSIZE covers several bits, so the size is compared under the whole mask and not tested bit by
// bit.
int dataBitsOf(tcflag_t cflag) {
  switch (cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

}  // namespace

LineSettings parseLineSettings(const std::string &text) {
  // This guards the reads of text[0] to text[2] below.
  if (text.size() < 3)
    throw std::invalid_argument("it needs data bits, parity and stop bits, such as 8N2");
  LineSettings settings;
  if (text[0] < '5' || text[0] > '8')
    throw std::invalid_argument(std::string("data bits must be 5 to 8, not '") + text[0] + "'");
  settings.dataBits = text[0] - '0';
  if (text[1] != 'N' && text[1] != 'E' && text[1] != 'O')
    throw std::invalid_argument(std::string("parity must be N, E or O, not '") + text[1] + "'");
  settings.parity = text[1];
  if (text[2] != '1' && text[2] != '2')
    throw std::invalid_argument(std::string("stop bits must be 1 or 2, not '") + text[2] + "'");
  settings.stopBits = text[2] - '0';
  // Three characters are a whole text: "7E1" leaves baud unset.
  if (text.size() == 3) return settings;

  // At least four characters are here, so substr(4) cannot throw; "8N2 " gives an empty rate,
  // refused below. The limit of six digits keeps std::stoi within int, at most 999999.
  const std::string rate = text.substr(4);
  if (text[3] != ' ' || rate.empty() || rate.size() > 6 ||
      !std::all_of(rate.begin(), rate.end(), [](char c) { return std::isdigit(c); })) {
    throw std::invalid_argument(
        "after the framing comes a blank and the baud rate, as in 8N2 1200");
  }
  const int baud = std::stoi(rate);
  if (!speedForBaud(baud))
    throw std::invalid_argument(rate + " is not a supported baud rate; use one of " +
                                supportedBauds());
  settings.baud = baud;
  return settings;
}

std::string formatLineSettings(const LineSettings &settings) {
  std::string text{static_cast<char>('0' + settings.dataBits), settings.parity,
                   static_cast<char>('0' + settings.stopBits)};
  if (settings.baud) text += " " + std::to_string(*settings.baud);
  return text;
}

void applyLineSettings(termios &line, const LineSettings &settings) {
  ::cfmakeraw(&line);
  // Cleared first because the flags below are only ORed in: a line left at two stop bits would
  // otherwise keep CSTOPB when 8N1 is asked for.
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= sizeFlag(settings.dataBits) | CREAD | CLOCAL;
  if (settings.parity != 'N') line.c_cflag |= PARENB;
  // Odd parity needs both flags, even parity PARENB alone: 7E1 sets CS7 and PARENB, 7O1 adds
  // PARODD.
  if (settings.parity == 'O') line.c_cflag |= PARODD;
  if (settings.stopBits == 2) line.c_cflag |= CSTOPB;
  // With VMIN 0 an empty read returns 0, which looks like a hang-up; with
  // 1 and O_NONBLOCK it fails with EAGAIN.
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  if (settings.baud) {
    // Dereferenced unchecked, so a set baud must be one that speedForBaud knows; parseLineSettings
    // refuses others.
    const speed_t speed = *speedForBaud(*settings.baud);
    ::cfsetispeed(&line, speed);
    ::cfsetospeed(&line, speed);
  }
}

LineSettings lineSettingsOf(const termios &line) {
  LineSettings settings;
  settings.dataBits = dataBitsOf(line.c_cflag);
  // PARENB is tested first, since a leftover PARODD means nothing while parity is off.
  settings.parity = !(line.c_cflag & PARENB) ? 'N' : (line.c_cflag & PARODD) ? 'O' : 'E';
  settings.stopBits = (line.c_cflag & CSTOPB) ? 2 : 1;
  settings.baud = baudForSpeed(::cfgetispeed(&line));
  return settings;
}

}  // namespace mscmouse
