// SPDX-License-Identifier: MIT
// --diagnose DEVICE: examine a mouse's line and say why it does not work.
#include <cstdio>

#include "checks.hpp"
#include "command_line_checks.hpp"
#include "exit_code.hpp"
#include "mode.hpp"
#include "output_table.hpp"
#include "report.hpp"
#include "say.hpp"
#include "stop_request.hpp"
#include "verdict.hpp"

namespace mscmouse {
namespace {

// How long to listen, in seconds: filled by the command line.
double seconds = 10;

void addDiagnoseOptions(CLI::App &app) {
  app.add_flag("--diagnose",
               "Check DEVICE and listen to it, then say why a mouse there does not work and what "
               "to do; never sends a byte (e.g. --diagnose /dev/ttyUSB0)");
  app.add_option("--seconds", seconds,
                 "With --diagnose: how long to listen, in whole seconds (e.g. --seconds 5)")
      ->transform(decimalIn(1, 3600))
      ->type_name("SECONDS")
      ->capture_default_str();
}

// Prints the report on stdout in the format --output names; the verdict is
// the exit code.
int diagnoseLine(const RunOptions &options, const RunClock &) {
  return exitCodeOf([&] {
    const StopSignals signals;
    const bool json = outputChoice(options.output.name).report == ReportFormat::Json;
    // A JSON report is for a program: no progress line beside it.
    const Diagnosis d = runChecks(options.device, options.baud, seconds, !json);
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
  mode.usage = "mscmouse --diagnose [--seconds N] [--baud N] [--output text|json] DEVICE";
  mode.examples = {
      "mscmouse --diagnose /dev/ttyUSB0          why the mouse does nothing, what to type"};
  mode.exitStatus = "0 for the verdict ok, 1 for any other";
  mode.device = DeviceUse::Required;
  mode.missingDevice = "give the serial device to examine (e.g. mscmouse --diagnose /dev/ttyUSB0)";
  mode.takes = {SharedOption::Baud, SharedOption::Output};
  mode.outputs = OutputUse::Report;
  mode.addOptions = addDiagnoseOptions;
  mode.run = diagnoseLine;
  return mode;
}());

}  // namespace
}  // namespace mscmouse
