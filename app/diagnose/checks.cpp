// SPDX-License-Identifier: MIT
// --diagnose: runs the checks on a serial line in turn and reports what they found.
#include "checks.hpp"

#include <algorithm>

#include "line_listener.hpp"
#include "line_rate.hpp"
#include "outside_text.hpp"
#include "path_facts.hpp"
#include "say.hpp"
#include "stop_request.hpp"
#include "x_server_holder.hpp"

namespace mscmouse {
namespace {

// Microsoft mice send at 1200 only.
constexpr int kMicrosoftBaud = 1200;

// A couple of seconds per rate when listening long, less in a short run.
double probeSeconds(double seconds) { return std::clamp(seconds / 4, 0.5, 2.0); }

// Listens, and notes the signal that cut it short.
ListenFacts listen(LineListener &line, Diagnosis &d, double seconds, ListenProgress &progress) {
  ListenFacts heard = line.listen(seconds, stopFd(), &progress);
  if (heard.stopped) d.stoppedBy = stopSignalName();
  return heard;
}

void probeRates(LineListener &line, Diagnosis &d, double seconds, ListenProgress &progress,
                bool sayIt) {
  if (sayIt)
    say("the stream does not frame at %d baud; listening at each rate for %.1f s: keep moving "
        "the mouse",
        d.baud, probeSeconds(seconds));
  std::map<int, Framing> scores;
  scores[d.baud] = d.listen->framing;
  for (const BaudRate &rate : kBaudRates) {
    if (d.stoppedBy) break;
    if (rate.baud == d.baud || !line.setRate(rate.baud)) continue;
    const ListenFacts heard = listen(line, d, probeSeconds(seconds), progress);
    scores[rate.baud] = heard.framing;
    if (rate.baud == kMicrosoftBaud) d.microsoftAt1200 = microsoftSigns(heard.bytes);
  }
  line.setRate(d.baud);
  d.bestBaud = bestBaud(scores);
  d.baudScores = std::move(scores);
}

}  // namespace

Diagnosis runChecks(const std::string &device, int baud, double seconds, Telling telling) {
  Diagnosis d;
  d.device = device;
  d.baud = baud;
  d.path = examinePath(device);
  if (!d.path.exists || !d.path.characterDevice || !d.path.terminal) return d;
  d.access = examineAccess(device);
  if (!d.access->canOpen) return d;
  d.holders = lineHolders(device);
  LineListener line(device);
  if (!line.open()) {
    // An X server whose descriptors this user cannot see is named from its
    // log, and only when the line is indeed taken.
    if (!line.busyError().empty() && d.holders->empty()) d.holders = xServersReading(device);
    if (!line.busyError().empty()) d.busyError = line.busyError();
    if (!line.lineError().empty()) d.lineError = line.lineError();
    return d;
  }
  if (!d.holders->empty()) return d;
  LineFacts facts;
  const bool setUp = line.setUp(baud, facts);
  d.line = facts;
  if (!setUp) {
    d.lineError = line.lineError();
    return d;
  }
  const bool steps = telling != Telling::Nothing;
  if (steps)
    say("listening to %s for %.1f s: move the mouse and press each button now",
        terminalSafe(device).c_str(), seconds);
  ListenProgress progress(telling == Telling::StepsAndProgress);
  d.listen = listen(line, d, seconds, progress);
  if (d.listen->bytes.empty()) return d;
  const bool framesAtChosenRate = framesWell(d.listen->framing);
  if (baud == kMicrosoftBaud) d.microsoftAt1200 = microsoftSigns(d.listen->bytes);
  if (!framesAtChosenRate && !d.stoppedBy) probeRates(line, d, seconds, progress, steps);
  d.protocol = recognise(framesAtChosenRate, d.bestBaud, d.microsoftAt1200);
  return d;
}

}  // namespace mscmouse
