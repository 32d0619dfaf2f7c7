// SPDX-License-Identifier: MIT
// Lists the machine's serial lines from /sys/class/tty and /dev/serial/by-id.
#include "serial_lines.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "path_text.hpp"

namespace mscmouse {
namespace {

// A directory that cannot be opened gives an empty list, just as an empty one does, so a machine
// without a by-id directory simply has no by-id names. Skipping names with a leading dot drops "."
// and "..".
std::vector<std::string> entriesOf(const std::string &dir) {
  std::vector<std::string> names;
  DIR *listing = ::opendir(dir.c_str());
  if (!listing) return names;
  while (const dirent *entry = ::readdir(listing))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// The number after the kind's prefix, or -1 when name is not of the kind.
long numberAfter(const std::string &name, const std::string &prefix) {
  // A bare "ttyS" has no number and is refused here, as is "ttyUSB0" when the prefix is "ttyS".
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  // Nine digits at most keep the value within even a 32-bit long, so stol cannot throw for range.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(digits);
}

// The kernel name each by-id link leads to: "ttyUSB0" -> its link.
std::map<std::string, std::string> byIdNames(const std::string &dev) {
  std::map<std::string, std::string> names;
  const std::string dir = dev + "/serial/by-id";
  // When two links lead to the same node, emplace keeps the one read first and drops the other.
  for (const std::string &entry : entriesOf(dir))
    names.emplace(baseName(realPath(dir + "/" + entry)), dir + "/" + entry);
  return names;
}

// A type that cannot be read or is empty counts as no UART, the same as "0".
bool hasUart(const std::string &sys, const std::string &kernel) {
  const auto type = readFirstLine(sys + "/class/tty/" + kernel + "/type");
  return type && !type->empty() && *type != "0";
}

}  // namespace

const PortKindRow &portKindRow(PortKind kind) {
  for (const PortKindRow &row : kPortKinds)
    if (row.kind == kind) return row;
  // A kind without a row gets the first one, so the reference returned is always valid.
  return kPortKinds[0];
}

std::vector<SerialLineName> machineSerialLines(const SystemRoots &roots) {
  // The file names the active consoles on one line, parted by spaces; if it cannot be read, no
  // line is marked as a console.
  std::istringstream consoles(readFirstLine(roots.sys + "/class/tty/console/active").value_or(""));
  std::vector<std::string> console;
  for (std::string name; consoles >> name;) console.push_back(name);
  const std::map<std::string, std::string> byId = byIdNames(roots.dev);
  struct Found {
    std::size_t kindIndex;
    long number;
    SerialLineName line;
  };
  std::vector<Found> found;
  for (const std::string &kernel : entriesOf(roots.sys + "/class/tty")) {
    // At most one kind can match a name, because nothing but digits may follow the prefix.
    for (std::size_t k = 0; k < std::size(kPortKinds); ++k) {
      const long number = numberAfter(kernel, kPortKinds[k].prefix);
      if (number < 0) continue;
      struct stat node {};
      if (::stat((roots.dev + "/" + kernel).c_str(), &node) != 0) continue;
      if (kPortKinds[k].kind == PortKind::Uart && !hasUart(roots.sys, kernel)) continue;
      const auto link = byId.find(kernel);
      SerialLineName line;
      line.device = link != byId.end() ? link->second : roots.dev + "/" + kernel;
      line.kernel = kernel;
      line.kind = kPortKinds[k].kind;
      line.console = std::find(console.begin(), console.end(), kernel) != console.end();
      found.push_back({k, number, line});
    }
  }
  // Comparing numbers puts ttyS2 before ttyS10, which comparing names would turn round.
  std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
    return a.kindIndex != b.kindIndex ? a.kindIndex < b.kindIndex : a.number < b.number;
  });
  std::vector<SerialLineName> lines;
  for (const Found &f : found) lines.push_back(f.line);
  return lines;
}

}  // namespace mscmouse
