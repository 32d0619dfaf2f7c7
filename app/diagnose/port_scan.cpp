// SPDX-License-Identifier: MIT
// Scans the machine's serial lines: one thread per line, each running the
// checks of --diagnose on it, so the whole scan takes as long as one line.
#include "port_scan.hpp"

#include <thread>

#include "checks.hpp"
#include "verdict.hpp"

namespace mscmouse {

std::vector<LineScan> scanLines(const std::vector<SerialLineName> &lines, int baud,
                                double seconds) {
  std::vector<LineScan> scans;
  for (const SerialLineName &line : lines) scans.push_back({line, std::nullopt});
  std::vector<std::thread> listeners;
  for (LineScan &scan : scans) {
    if (scan.line.console) continue;
    listeners.emplace_back([&scan, baud, seconds] {
      // Nothing may leave a thread; what ends one line's checks is that line's error.
      try {
        scan.diagnosis = runChecks(scan.line.device, baud, seconds, Telling::Nothing);
      } catch (const std::exception &e) {
        scan.diagnosis = Diagnosis{};
        scan.diagnosis->device = scan.line.device;
        scan.diagnosis->lineError = e.what();
      }
    });
  }
  for (std::thread &listener : listeners) listener.join();
  return scans;
}

std::optional<int> mouseBaud(const LineScan &scan) {
  if (!scan.diagnosis || scan.diagnosis->protocol != Protocol::MouseSystems) return std::nullopt;
  return scan.diagnosis->bestBaud.value_or(scan.diagnosis->baud);
}

std::string useCommand(const LineScan &scan, int baud) {
  return readMouseCommand(scan.line.device, baud);
}

}  // namespace mscmouse
