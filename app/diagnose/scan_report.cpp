// SPDX-License-Identifier: MIT
// The scan's table: each line, who holds it, what was heard there, and the
// command for the mouse found.
#include "scan_report.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "outside_text.hpp"
#include "report.hpp"
#include "verdict.hpp"

namespace mscmouse {
namespace {

using json = nlohmann::ordered_json;

std::string safe(const std::string &text) { return terminalSafe(text); }

// The checks go from the plainest answer down: a kernel console needs no diagnosis, a holder list
// names the programs, and a busy error alone tells that the line is taken but not by whom.
std::string heldBy(const LineScan &scan) {
  if (scan.line.console) return "the kernel's console";
  if (!scan.diagnosis) return "-";
  const Diagnosis &d = *scan.diagnosis;
  if (d.holders && !d.holders->empty()) return describeHolders(*d.holders);
  if (d.busyError) return "a program that locked it";
  return "-";
}

// A rate from mouseBaud is reported before the verdict is looked at, so the switch below only
// words lines on which no Mouse Systems mouse was found.
std::string heard(const LineScan &scan) {
  if (const std::optional<int> baud = mouseBaud(scan))
    return "a Mouse Systems mouse at " + std::to_string(*baud) + " baud";
  if (!scan.diagnosis) return "not listened to";
  const Diagnosis &d = *scan.diagnosis;
  switch (decideVerdict(d)) {
    case Verdict::NoDevice:
      return "gone while scanning";
    case Verdict::NotATty:
      return "not a terminal";
    case Verdict::NoPermission:
      return "not listened to: no permission";
    case Verdict::Busy:
      return "not listened to: in use";
    case Verdict::NoData:
      return "nothing";
    case Verdict::WrongProtocol:
      return "a Microsoft mouse";
    // Ok, WrongBaud and Unknown end here. With 12 bytes heard the cell reads "12 bytes, no Mouse
    // Systems mouse"; with no listen result or an empty one, the set-up message stands instead.
    default:
      if (d.listen && !d.listen->bytes.empty())
        return std::to_string(d.listen->bytes.size()) + " bytes, no Mouse Systems mouse";
      return "the line could not be set up";
  }
}

// What to do about a line the scan could not listen to, where a mouse may be.
std::vector<std::string> unheardAdvice(const LineScan &scan) {
  if (!scan.diagnosis) return {};
  const Verdict verdict = decideVerdict(*scan.diagnosis);
  if (verdict != Verdict::Busy && verdict != Verdict::NoPermission && verdict != Verdict::Unknown)
    return {};
  // decideVerdict gives Unknown both for a line that failed and for bytes that fit no protocol.
  // Only the first is a line the scan could not hear, so the second gets no advice here.
  if (verdict == Verdict::Unknown && !scan.diagnosis->lineError) return {};
  return adviceFor(*scan.diagnosis, verdict);
}

// Needs a width for each cell, no smaller than the cell: the subtraction is unsigned, so a shorter
// width would wrap round to a huge count of spaces. With a column 10 wide, "UART" gets 10 - 4 + 2
// = 8 spaces after it. The last cell gets none, so rows do not end in padding.
void appendRow(std::string &out, const std::vector<std::string> &cells,
               const std::vector<std::size_t> &widths) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i)
    row += cells[i] + (i + 1 < cells.size() ? std::string(widths[i] - cells[i].size() + 2, ' ')
                                            : std::string());
  out += row + "\n";
}

}  // namespace

std::string scanTextReport(const std::vector<LineScan> &scans) {
  if (scans.empty())
    return "mscmouse --diagnose: no serial lines here (no ttyS* with a UART behind it, no "
           "ttyUSB*, no ttyACM*)\n"
           "  Plug the adapter in and see what the kernel called it: dmesg | tail\n";
  std::string out = "mscmouse --diagnose: " + std::to_string(scans.size()) + " serial line" +
                    (scans.size() == 1 ? "" : "s") + "\n";
  // The headings are row 0, so they count towards the widths and set the number of columns. Device
  // names are escaped before they are measured, so the widths fit the text that is printed.
  std::vector<std::vector<std::string>> rows = {{"LINE", "PORT", "HELD BY", "HEARD"}};
  for (const LineScan &scan : scans)
    rows.push_back(
        {safe(scan.line.device), portKindRow(scan.line.kind).name, heldBy(scan), heard(scan)});
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto &row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const auto &row : rows) appendRow(out, row, widths);
  bool found = false;
  for (const LineScan &scan : scans) {
    if (const std::optional<int> baud = mouseBaud(scan)) {
      out += "mouse: " + safe(scan.line.device) + " at " + std::to_string(*baud) +
             " baud; use it: " + useCommand(scan, *baud) + "\n";
      found = true;
    }
  }
  if (!found)
    out +=
        "mouse: none heard. Move the mouse while the scan listens (it sends only when moved); "
        "mscmouse --diagnose DEVICE tells more of one line\n";
  // Lines that could not be heard get their advice even when a mouse was found elsewhere. The
  // advice arrives already escaped, so only the device name goes through safe().
  for (const LineScan &scan : scans)
    for (const std::string &advice : unheardAdvice(scan))
      out += "  " + safe(scan.line.device) + ": " + advice + "\n";
  return out;
}

std::string scanJsonReport(const std::vector<LineScan> &scans) {
  json lines = json::array();
  json mice = json::array();
  for (const LineScan &scan : scans) {
    const std::optional<int> baud = mouseBaud(scan);
    // dump() throws on a string that is not valid UTF-8, so text that holds a device path goes
    // through utf8Safe first. The kernel name needs no such step, as machineSerialLines takes only
    // a fixed prefix followed by digits.
    const json use = baud ? json(utf8Safe(useCommand(scan, *baud))) : json(nullptr);
    // The diagnosis is parsed back from jsonReport's text so that it nests as an object; put in as
    // it is, it would become one quoted string.
    lines.push_back(
        {{"device", utf8Safe(scan.line.device)},
         {"kernel", scan.line.kernel},
         {"port", portKindRow(scan.line.kind).key},
         {"console", scan.line.console},
         {"mouse_baud", baud ? json(*baud) : json(nullptr)},
         {"use", use},
         {"diagnosis", scan.diagnosis ? json::parse(jsonReport(*scan.diagnosis)) : json(nullptr)}});
    // Only lines with a rate go into "mice", while "lines" holds each one scanned, with null for
    // what it lacks.
    if (baud)
      mice.push_back({{"device", utf8Safe(scan.line.device)}, {"baud", *baud}, {"use", use}});
  }
  return json{{"lines", lines}, {"mice", mice}}.dump() + "\n";
}

// An empty scan gives 1 too, since the loop has nothing to look at.
int scanExitCode(const std::vector<LineScan> &scans) {
  for (const LineScan &scan : scans)
    if (mouseBaud(scan)) return 0;
  return 1;
}

}  // namespace mscmouse
