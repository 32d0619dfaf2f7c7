// SPDX-License-Identifier: MIT
// Hands the udev rule generator any bytes as the adapter's serial number,
// its by-id name (or a built-in port's kernel name) and the device named on
// the command line, as a hostile USB device could, for either path. Each
// input either is refused with a one-line message, or gives a rule of
// exactly its own two lines, with the service's keys only on the service's
// path, whose values match literally: nothing in a value may end it, start
// a line, glob or ask for substitution.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "failure.hpp"
#include "fuzz_check.hpp"
#include "udev_rule.hpp"

namespace {

struct Term {
  std::string key, op, value;
};

// A rule line as udev reads it: KEY OP "VALUE" terms, ", " between them.
std::vector<Term> termsOf(const std::string &line) {
  std::vector<Term> terms;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t op = line.find_first_of("=!+", at);
    MSC_FUZZ_CHECK(op != std::string::npos, "no operator in \"%s\"", line.c_str());
    const std::size_t quote = line.find('"', op);
    MSC_FUZZ_CHECK(quote != std::string::npos, "no value in \"%s\"", line.c_str());
    const std::size_t close = line.find('"', quote + 1);
    MSC_FUZZ_CHECK(close != std::string::npos, "an unclosed value in \"%s\"", line.c_str());
    terms.push_back({line.substr(at, op - at), line.substr(op, quote - op),
                     line.substr(quote + 1, close - quote - 1)});
    at = close + 1;
    if (at < line.size()) {
      MSC_FUZZ_CHECK(line.compare(at, 2, ", ") == 0, "\", \" missing in \"%s\"", line.c_str());
      at += 2;
    }
  }
  return terms;
}

std::string keysOf(const std::vector<Term> &terms) {
  std::string keys;
  for (const Term &term : terms) keys += term.key + term.op + " ";
  return keys;
}

// Nothing that udev would read as more than the bytes themselves: the
// systemd-escaped unit name may hold \xNN, nothing else a backslash.
bool literal(const std::string &value, bool escapedUnit) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (std::string("*?[]|%$\"").find(static_cast<char>(c)) != std::string::npos) return false;
    if (c == '\\' && !(escapedUnit && i + 1 < value.size() && value[i + 1] == 'x')) return false;
  }
  return true;
}

// Splits data into pieces at the bytes the first two bytes of data choose.
std::vector<std::string> piecesOf(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
  const std::size_t first = data[0] % (text.size() + 1);
  const std::size_t second = first + data[1] % (text.size() - first + 1);
  return {text.substr(0, first), text.substr(first, second - first), text.substr(second)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const std::vector<std::string> pieces = piecesOf(data, size);
  const std::string &serial = pieces[0], &name = pieces[1], &device = pieces[2];
  const bool service = (data[0] & 0x80) == 0;
  // A built-in 16550A at 2400 baud, named by the kernel: its name matched
  // by KERNEL, and its receive trigger in the second line.
  const bool builtIn = (data[1] & 0x80) != 0;
  mscmouse::UdevView view;
  if (builtIn) {
    view.kernel = name;
    view.rxTrigBytes = "8";
    view.drivers = {"serial8250"};
  } else {
    view.symlinks = {"serial/by-id/" + name};
    view.kernel = "ttyUSB0";
    view.usb = true;
    view.serial = serial;
    view.drivers = {"ftdi_sio", "usb"};
  }
  std::string rule;
  try {
    rule = mscmouse::udevRule(device, view,
                              service ? mscmouse::RulePath::Service : mscmouse::RulePath::XModule,
                              builtIn ? 2400 : 1200);
  } catch (const mscmouse::Failure &e) {
    const std::string message = e.what();
    for (const char c : message)
      MSC_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, "a control byte in \"%s\"",
                     message.c_str());
    return 0;
  }
  std::vector<std::vector<Term>> lines;
  std::size_t at = 0;
  while (at < rule.size()) {
    const std::size_t end = rule.find('\n', at);
    MSC_FUZZ_CHECK(end != std::string::npos, "the rule does not end in a newline");
    const std::string line = rule.substr(at, end - at);
    at = end + 1;
    if (line.rfind("#", 0) == 0) continue;
    lines.push_back(termsOf(line));
  }
  MSC_FUZZ_CHECK(lines.size() == 2, "%zu rule lines in:\n%s", lines.size(), rule.c_str());
  const std::string match = builtIn ? "KERNEL== " : "SYMLINK== ";
  const std::string lineKeys =
      "ACTION!= SUBSYSTEM== " + match +
      "TAG+= " + "ENV{ID_MM_DEVICE_IGNORE}= " + (service ? "TAG+= ENV{SYSTEMD_WANTS}+= " : "");
  MSC_FUZZ_CHECK(keysOf(lines[0]) == lineKeys, "the line's keys: %s", keysOf(lines[0]).c_str());
  MSC_FUZZ_CHECK(lines[0][2].value == (builtIn ? name : "serial/by-id/" + name),
                 "%s is not the name", lines[0][2].key.c_str());
  if (builtIn) {
    MSC_FUZZ_CHECK(keysOf(lines[1]) == "ACTION!= SUBSYSTEM== KERNEL== ATTR{rx_trig_bytes}= ",
                   "the trigger line's keys: %s", keysOf(lines[1]).c_str());
    MSC_FUZZ_CHECK(lines[1][2].value == name, "the trigger line's KERNEL is not the name");
  } else {
    MSC_FUZZ_CHECK(keysOf(lines[1]) ==
                       "ACTION== SUBSYSTEM== DRIVER== ATTRS{serial}== "
                       "ATTR{latency_timer}= ",
                   "the latency line's keys: %s", keysOf(lines[1]).c_str());
    MSC_FUZZ_CHECK(lines[1][3].value == serial, "ATTRS{serial} is not the serial number");
  }
  for (const auto &terms : lines)
    for (const Term &term : terms)
      MSC_FUZZ_CHECK(literal(term.value, term.key == "ENV{SYSTEMD_WANTS}"),
                     "%s%s\"%s\" is not literal", term.key.c_str(), term.op.c_str(),
                     term.value.c_str());
  return 0;
}
