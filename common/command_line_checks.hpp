// SPDX-License-Identifier: MIT
// Checks of option values that mscmouse and mscmouse-sim share, so that a
// number, a baud rate or a path is refused the same way, in plain words,
// by both programs. The number checks rewrite the value they accept, so
// they go to an option's transform(), not its check().
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "exit_codes.hpp"
#include "line_rate.hpp"
#include "outside_text.hpp"

namespace mscmouse {

namespace detail {

// "0042" as "42", "000" as "0"; anything else is left as it is.
inline std::string withoutLeadingZeros(const std::string &text) {
  const std::string::size_type first = text.find_first_not_of('0');
  if (first == std::string::npos) return text.empty() ? text : "0";
  return text.substr(first);
}

inline bool allDigits(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The value as given, cut short: a refused value may be very long.
inline std::string quoted(const std::string &text) {
  return "'" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "'";
}

}  // namespace detail

// Tells a usage error as CLI11 words it, on standard error, with each line
// escaped: CLI11 quotes the values given, and a value may hold escape
// sequences for the terminal. Returns kExitUsage.
inline int sayUsageError(const CLI::App &app, const CLI::ParseError &error) {
  std::ostringstream out, err;
  app.exit(error, out, err);
  std::istringstream lines(out.str() + err.str());
  for (std::string line; std::getline(lines, line);)
    std::fprintf(stderr, "%s\n", terminalSafe(line).c_str());
  return kExitUsage;
}

// A whole number from low to high, written in decimal digits only: "0x10"
// or "1e3" are refused, not read in another base, and leading zeros are
// dropped so that "010" is ten, not an octal eight.
inline CLI::Validator decimalIn(std::uint64_t low, std::uint64_t high) {
  return CLI::Validator(
      [low, high](std::string &text) -> std::string {
        const std::string digits = detail::withoutLeadingZeros(text);
        const std::string highText = std::to_string(high);
        // Compared as text first, so a number of any length is refused
        // rather than wrapped or saturated on conversion.
        const bool fits =
            detail::allDigits(digits) && (digits.size() < highText.size() ||
                                          (digits.size() == highText.size() && digits <= highText));
        if (!fits || std::stoull(digits) < low) {
          return "takes a whole number from " + std::to_string(low) + " to " + highText +
                 " in decimal digits, not " + detail::quoted(text);
        }
        text = digits;
        return "";
      },
      "");
}

// A number from low to high such as "4", "2.5" or "0.25", in decimal digits
// with at most one point: "0x1p4", "1e1", "nan" and "inf" are refused, not
// read as a float. At most twelve digits either side of the point, so the
// conversion can neither overflow nor underflow. low and high are given as
// text, to be said as written.
inline CLI::Validator decimalNumberIn(const std::string &low, const std::string &high) {
  return CLI::Validator(
      [low, high](std::string &text) -> std::string {
        const std::string::size_type point = text.find('.');
        const std::string whole = text.substr(0, point);
        const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
        const bool plain = (detail::allDigits(whole) || whole.empty()) &&
                           (detail::allDigits(fraction) || fraction.empty()) &&
                           whole.size() + fraction.size() > 0 &&
                           detail::withoutLeadingZeros(whole).size() <= 12 && fraction.size() <= 12;
        if (!plain || std::stod(text) < std::stod(low) || std::stod(text) > std::stod(high)) {
          return "takes a number from " + low + " to " + high +
                 " in decimal digits (e.g. 4 or 2.5), not " + detail::quoted(text);
        }
        return "";
      },
      "");
}

// One of the rates of the baud table, in decimal digits.
inline CLI::Validator baudRate() {
  return CLI::Validator(
      [](std::string &text) -> std::string {
        const std::string digits = detail::withoutLeadingZeros(text);
        for (const BaudRate &rate : kBaudRates) {
          if (digits == std::to_string(rate.baud)) {
            text = digits;
            return "";
          }
        }
        return "takes one of the rates " + supportedBauds() + " in decimal digits, not " +
               detail::quoted(text);
      },
      "");
}

// A path that names something: an empty one would be taken for "none".
inline CLI::Validator nonEmptyPath() {
  return CLI::Validator(
      [](std::string &text) -> std::string {
        return text.empty() ? std::string("takes a path, and an empty one names no file") : "";
      },
      "");
}

}  // namespace mscmouse
