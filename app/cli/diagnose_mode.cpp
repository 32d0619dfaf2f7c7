// SPDX-License-Identifier: MIT
// --diagnose DEVICE: examine a mouse's line and say why it does not work;
// --diagnose alone: find which of the machine's serial lines has the mouse.
#include <cstdio>

#include "checks.hpp"
#include "command_line_checks.hpp"
#include "exit_code.hpp"
#include "mode.hpp"
#include "output_table.hpp"
#include "port_scan.hpp"
#include "report.hpp"
#include "say.hpp"
#include "scan_report.hpp"
#include "stop_request.hpp"
#include "verdict.hpp"

namespace mscmouse {
namespace {

// How long to listen, in seconds: filled by the command line; 0 until
// given. A scan listens to every line at once, so a shorter time does.
double seconds = 0;
constexpr double kLineSeconds = 10;
constexpr double kScanSeconds = 4;

void addDiagnoseOptions(CLI::App &app) {
  app.add_flag("--diagnose",
               "Check DEVICE and listen to it, then say why a mouse there does not work and what "
               "to do; without DEVICE, listen to every free serial line at once and say which "
               "has the mouse; never sends a byte (e.g. --diagnose /dev/ttyUSB0)");
  app.add_option("--seconds", seconds,
                 "With --diagnose: how long to listen, in whole seconds; default 10, and 4 for "
                 "each line of a scan (e.g. --seconds 5)")
      ->transform(decimalIn(1, 3600))
      ->type_name("SECONDS");
}

// Prints the table on stdout in the format --output names; 0 when a mouse
// was heard, 1 when none.
int scanMachine(const RunOptions &options) {
  const double listen = seconds > 0 ? seconds : kScanSeconds;
  const std::vector<SerialLineName> lines = machineSerialLines();
  std::size_t listened = 0;
  for (const SerialLineName &line : lines) listened += line.console ? 0 : 1;
  if (listened > 0)
    say("listening to %zu serial line%s at once for %.1f s: move the mouse and press each "
        "button now",
        listened, listened == 1 ? "" : "s", listen);
  const std::vector<LineScan> scans = scanLines(lines, options.baud, listen);
  if (stopRequested()) say("%s received; the table is of what came until then", stopSignalName());
  const bool json = outputChoice(options.output.name).report == ReportFormat::Json;
  const std::string report = json ? scanJsonReport(scans) : scanTextReport(scans);
  std::fputs(report.c_str(), stdout);
  std::fflush(stdout);
  return scanExitCode(scans);
}

// Prints the report on stdout in the format --output names; the verdict is
// the exit code.
int diagnoseLine(const RunOptions &options, const RunClock &) {
  return exitCodeOf([&] {
    const StopSignals signals;
    if (options.device.empty()) return scanMachine(options);
    const bool json = outputChoice(options.output.name).report == ReportFormat::Json;
    // A JSON report is for a program: no progress line beside it.
    const Diagnosis d =
        runChecks(options.device, options.baud, seconds > 0 ? seconds : kLineSeconds,
                  json ? Telling::Steps : Telling::StepsAndProgress);
    if (d.stoppedBy)
      say("%s received; the report is of what came until then", d.stoppedBy->c_str());
    const std::string report = json ? jsonReport(d) : textReport(d);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    return decideVerdict(d) == Verdict::Ok ? kExitSuccess : kExitFailure;
  });
}

const ModeEntry kEntry([] {
  Mode mode;
  mode.option = "--diagnose";
  mode.usage = "mscmouse --diagnose [--seconds N] [--baud N] [--output text|json] [DEVICE]";
  mode.examples = {
      "mscmouse --diagnose /dev/ttyUSB0          why the mouse does nothing, what to type",
      "mscmouse --diagnose                       which serial line has the mouse"};
  mode.exitStatus =
      "0 for the verdict ok, 1 for any other; without DEVICE, 0 when a mouse was heard";
  mode.device = DeviceUse::Optional;
  mode.takes = {SharedOption::Baud, SharedOption::Output};
  mode.outputs = OutputUse::Report;
  mode.addOptions = addDiagnoseOptions;
  mode.run = diagnoseLine;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
