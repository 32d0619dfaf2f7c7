// SPDX-License-Identifier: MIT
// Writes a diagnosis as lines for a person or as one JSON object.
#include "report.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "line_messages.hpp"
#include "mouse_buttons.hpp"
#include "outside_text.hpp"
#include "verdict.hpp"
#include "x_server_holder.hpp"

namespace mscmouse {
namespace {

// Keys in the order a person reads them.
using json = nlohmann::ordered_json;

// Tests whether a value is there, not what it is: a present 0, false or empty string is written as
// itself, so a latency timer read as 0 stays apart from one that was not read.
template <typename T>
json orNull(const std::optional<T> &value) {
  return value ? json(*value) : json(nullptr);
}

// Adding half of whole before the integer division rounds to the nearest percent: 2 of 3 gives
// (200 + 1) / 3 = 67, where plain division would give 66. An empty whole is answered first, since
// it would divide by zero.
std::string percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return "0%";
  return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

// Two decimals, for scores and for seconds alike. The rounding can hide a near miss: 0.996 prints
// as 1.00.
std::string scoreText(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

// A detail quotes paths, process names and the adapter's own attributes,
// each escaped where it is quoted (safe()), so none reaches the terminal raw;
// the serial line's messages, the holders and the advice come escaped already
// (their commands' words as shell words, which a second escape would change).
void check(std::string &out, bool passed, const std::string &name, const std::string &detail) {
  out += std::string(passed ? "[ ok ] " : "[FAIL] ") + name + ": " + detail + "\n";
}

std::string safe(const std::string &text) { return terminalSafe(text); }

// JSON strings must be UTF-8; a path or a process name need not be.
void makeStringsUtf8(json &value) {
  // Walks arrays and objects in place, down to each string. Iterating an object visits its values
  // and not its keys, which is enough here because the keys are literals and baud rates in digits.
  if (value.is_string())
    value = utf8Safe(value.get_ref<const std::string &>());
  else if (value.is_structured())
    for (json &member : value) makeStringsUtf8(member);
}

// The nested braces decide the JSON shape: a list of pairs that each start with a string becomes
// an object, while the two numbers after "dx" and "dy" become an array of lowest and highest.
json framingJson(const Framing &f) {
  return {{"bytes", f.bytes},
          {"packets", f.packets},
          {"skipped", f.skipped},
          {"resyncs", f.resyncs},
          {"buttons_changed", f.buttonsChanged},
          {"dx", {f.minDx, f.maxDx}},
          {"dy", {f.minDy, f.maxDy}},
          {"score", f.score()}};
}

json countersJson(const LineErrors &e) {
  return {{"frame", e.frame}, {"parity", e.parity}, {"overrun", e.overrun}, {"break", e.brk}};
}

// One line per check, each a short piece: a check that did not apply adds none.
void pathCheck(std::string &out, const Diagnosis &d) {
  const PathFacts &p = d.path;
  // examinePath() returns at once for a missing path, so the other path facts hold their defaults
  // and would describe nothing real.
  if (!p.exists) return check(out, false, "path", safe(d.device) + " does not exist");
  std::string detail = safe(d.device);
  // The arrow appears only when following links led elsewhere, as from a /dev/serial/by-id name to
  // its tty.
  if (p.resolved != d.device) detail += " -> " + safe(p.resolved);
  detail += p.characterDevice
                ? (p.terminal ? ", a terminal device" : ", a character device but not a terminal")
                : ", not a character device";
  check(out, p.characterDevice && p.terminal, "path", detail);
}

void driverCheck(std::string &out, const Diagnosis &d) {
  const PathFacts &p = d.path;
  if (!p.driver && !p.usbVendor) return;
  std::string detail = p.driver ? safe(*p.driver) : "unknown driver";
  // The vendor alone decides whether USB details appear. usbProduct already carries the product's
  // name in brackets when sysfs has one, so the text reads like "USB 1234:5678 (name) serial 42";
  // a missing product id shows as "?".
  if (p.usbVendor)
    detail += ", USB " + safe(*p.usbVendor) + ":" + safe(p.usbProduct.value_or("?")) +
              (p.usbSerial ? " serial " + safe(*p.usbSerial) : "");
  if (p.latencyTimerMs) detail += ", latency timer " + std::to_string(*p.latencyTimerMs) + " ms";
  if (p.rxTriggerBytes)
    detail += ", receive trigger " + std::to_string(*p.rxTriggerBytes) + " byte" +
              (*p.rxTriggerBytes == 1 ? "" : "s");
  // A latency timer of 1 ms passes and one of 16 ms fails; a timer that could not be read does not
  // count against the driver. The receive trigger is judged by triggerHoldsPackets(), so a printed
  // trigger size is not in itself a failure.
  check(out, (!p.latencyTimerMs || *p.latencyTimerMs <= 1) && !triggerHoldsPackets(d), "driver",
        detail);
}

void accessCheck(std::string &out, const std::optional<AccessFacts> &access) {
  if (!access) return;
  const AccessFacts &a = *access;
  // canOpen is about permission: examineAccess() sets it false for EACCES and EPERM alone. A line
  // that refused with EBUSY therefore passes here, and holdersCheck() reports who has it.
  std::string detail =
      a.canOpen ? "this user can open it" : "this user cannot open it (" + a.openError + ")";
  detail +=
      "; " + a.mode + " " + safe(a.owner) + ":" + safe(a.group) + (a.acl ? " with an ACL" : "");
  // A process keeps the groups it got at login, so a user added to the device's group since then
  // is in the database but still refused. Without this remark the group shown would seem to
  // contradict the failure.
  if (!a.canOpen && a.inGroupDatabase && !a.inThisLogin)
    detail += "; you are in " + safe(a.group) + " but this login is not";
  check(out, a.canOpen, "access", detail);
}

void holdersCheck(std::string &out, const Diagnosis &d) {
  if (!d.holders) return;
  // Named holders win over the busy message because they say which process to deal with. An empty
  // list can still fail: when the open was refused as busy and nobody could be named, busyError is
  // the whole explanation.
  check(out, d.holders->empty() && !d.busyError, "holders",
        !d.holders->empty() ? describeHoldersFor(d.device, *d.holders)
        : d.busyError       ? *d.busyError
                            : "no other process has it open");
}

void lineCheck(std::string &out, const Diagnosis &d) {
  // runChecks() fills d.line only once the line is open, so an error without it means the open
  // itself failed. When both are absent the checks ended before the line or another opener had it,
  // and nothing is printed.
  if (!d.line) {
    if (d.lineError) check(out, false, "line", *d.lineError);
    return;
  }
  const LineFacts &l = *d.line;
  // Only lineError fails this check. Modem lines that did not come up are told in the detail, but
  // leave the result at ok.
  check(out, !d.lineError, "line",
        (d.lineError ? *d.lineError : l.took + " taken") + "; " +
            (l.modemLines ? (l.raised ? "DTR and RTS raised (the mouse's power)"
                                      : "DTR and RTS did not come up")
                          : "no modem lines to raise (a pseudo-terminal or a three-wire line)"));
}

// Who keeps no UART error counters: a pseudo-terminal has no UART at all.
std::string noCountersText(const PathFacts &p) {
  if (p.pseudoTerminal) return "a pseudo-terminal has no UART error counters";
  return (p.driver ? "the " + safe(*p.driver) + " driver" : std::string("the line's driver")) +
         " keeps no UART error counters";
}

// Returns a tail for listenCheck() to append, which is why it starts with its own separator. With
// no bytes it is empty, and with bytes but no packets it leaves out buttons and motion, which only
// packets can supply.
std::string framingText(const Framing &f) {
  std::string text;
  if (f.bytes > 0)
    text += ", " + percent(static_cast<std::size_t>(f.score() * 1000), 1000) +
            " framed as Mouse Systems packets (" + std::to_string(f.packets) + " packets, " +
            std::to_string(f.skipped) + " bytes skipped, " + std::to_string(f.resyncs) +
            " resyncs)";
  if (f.packets > 0)
    text += "; buttons seen: " + buttonNames(f.buttonsChanged) + "; motion dx " +
            std::to_string(f.minDx) + ".." + std::to_string(f.maxDx) + ", dy " +
            std::to_string(f.minDy) + ".." + std::to_string(f.maxDy);
  return text;
}

void listenCheck(std::string &out, const Diagnosis &d) {
  if (!d.listen) return;
  const ListenFacts &l = *d.listen;
  // The seconds are those measured, not those asked for. The window starts again at the first
  // byte, so a 5 s listen whose first byte comes after 3 s reports about 8.
  std::string detail = std::to_string(l.framing.bytes) + " bytes in " + scoreText(l.seconds) +
                       " s" + framingText(l.framing);
  // The driver's counters are running totals, so only their difference belongs to this listen: 12
  // before and 15 after is 3 errors. Both readings are required because rise() returns zeros
  // without them, which would read as a line free of errors.
  if (l.before && l.after) {
    const LineErrors rise = l.rise();
    detail += "; UART errors while listening: frame " + std::to_string(rise.frame) + ", parity " +
              std::to_string(rise.parity) + ", overrun " + std::to_string(rise.overrun) +
              ", break " + std::to_string(rise.brk);
  } else {
    detail += "; " + noCountersText(d.path);
  }
  // Any byte passes; whether the bytes make sense is left to the protocol check.
  check(out, l.framing.bytes > 0, "listen", detail);
}

std::string microsoftSignsText(const MicrosoftSigns &m) {
  return "; at 1200 baud " + percent(m.framingErrors, m.bytes) + " framing errors, " +
         percent(m.highBit, m.bytes) + " with bit 7 set" +
         (m.identification ? ", \"M\" at line-up" : "");
}

void protocolCheck(std::string &out, const Diagnosis &d) {
  if (!d.protocol) return;
  // bestBaud is set only by probing and may then equal the rate asked for, so both its presence
  // and its value are tested. Asked 1200 and best 2400 makes this true, and the check fails
  // although a Mouse Systems mouse was recognised.
  const bool atAnotherRate = d.bestBaud && *d.bestBaud != d.baud;
  std::string detail = "the stream looks like ";
  if (*d.protocol == Protocol::MouseSystems)
    detail += "a Mouse Systems mouse at " + std::to_string(d.bestBaud.value_or(d.baud)) + " baud" +
              (atAnotherRate ? ", not at the " + std::to_string(d.baud) + " asked for" : "");
  else if (*d.protocol == Protocol::Microsoft)
    detail += "a Microsoft mouse (three-byte packets, 7-bit frames)";
  else
    detail += "neither protocol";
  // The signs are the evidence for either other outcome, so they follow "neither protocol" too. A
  // silent probe at 1200 has no bytes, and percent() then shows 0%.
  if (*d.protocol != Protocol::MouseSystems && d.microsoftAt1200)
    detail += microsoftSignsText(*d.microsoftAt1200);
  check(out, *d.protocol == Protocol::MouseSystems && !atAnotherRate, "protocol", detail);
}

void ratesCheck(std::string &out, const Diagnosis &d) {
  if (!d.baudScores) return;
  std::string detail;
  // The map gives the rates in rising order, the one asked for among them. A rate the line refused
  // is missing, as are those not reached before a stop signal.
  for (const auto &[baud, framing] : *d.baudScores)
    detail +=
        (detail.empty() ? "" : ", ") + std::to_string(baud) + " " + scoreText(framing.score());
  detail += d.bestBaud ? "; best " + std::to_string(*d.bestBaud) : "; no rate frames";
  // Rates are probed only when the chosen one failed.
  check(out, false, "rates", detail);
}

// The JSON report's parts, null where a check did not apply.
json pathJson(const Diagnosis &d) {
  const PathFacts &p = d.path;
  // The flags in PathFacts start as false, so for a missing path they are replaced by null; false
  // then means that the path was there and was examined. Strings go in unescaped, unlike in the
  // text report.
  return {{"device", d.device},
          {"resolved", p.exists ? json(p.resolved) : json(nullptr)},
          {"character_device", p.exists ? json(p.characterDevice) : json(nullptr)},
          {"terminal", p.exists ? json(p.terminal) : json(nullptr)},
          {"driver", orNull(p.driver)},
          {"usb", p.usbVendor ? json{{"vendor", *p.usbVendor},
                                     {"product", orNull(p.usbProduct)},
                                     {"serial", orNull(p.usbSerial)}}
                              : json(nullptr)},
          {"latency_timer_ms", orNull(p.latencyTimerMs)},
          {"rx_trigger_bytes", orNull(p.rxTriggerBytes)}};
}

json accessJson(const std::optional<AccessFacts> &access) {
  if (!access) return nullptr;
  const AccessFacts &a = *access;
  return {{"can_open", a.canOpen},
          {"error", a.openError.empty() ? json(nullptr) : json(a.openError)},
          {"owner", a.owner},
          {"group", a.group},
          {"mode", a.mode},
          {"acl", a.acl},
          {"in_group_database", a.inGroupDatabase},
          {"in_this_login", a.inThisLogin}};
}

// An X server is freed by disabling the input device that reads the line,
// which the report names where the server's log does.
json xServerJson(const LineHolder &h, const std::string &device) {
  if (holderKind(h) != HolderKind::XServer) return nullptr;
  const XServerHolder server = xServerHolder(h, device);
  // Details the server's holder record leaves empty become null, so that a reader need not treat
  // an empty string as a name.
  return {{"identifier", server.identifier.empty() ? json(nullptr) : json(server.identifier)},
          {"display", server.display.empty() ? json(nullptr) : json(server.display)},
          {"log", server.log},
          {"free", xinputDisableCommand(server)}};
}

json holdersJson(const std::optional<std::vector<LineHolder>> &holders, const std::string &device) {
  if (!holders) return nullptr;
  // A default json value is null and would stay so with no holders. Starting from an array keeps
  // [] for "looked and found none" apart from null for "did not look".
  json list = json::array();
  for (const LineHolder &h : *holders)
    list.push_back({{"pid", h.pid},
                    {"command", h.command},
                    {"unit", h.unit.empty() ? json(nullptr) : json(h.unit)},
                    {"kind", holderKindName(holderKind(h))},
                    {"x_server", xServerJson(h, device)}});
  return list;
}

json lineJson(const Diagnosis &d) {
  // A failed open gives an object with "error" alone, under the same key as in the full object, so
  // a reader finds the reason in one place.
  if (!d.line) return d.lineError ? json{{"error", *d.lineError}} : json(nullptr);
  return {{"asked", d.line->asked},
          {"took", d.line->took},
          {"modem_lines", d.line->modemLines},
          {"dtr_rts_raised", d.line->modemLines ? json(d.line->raised) : json(nullptr)},
          {"error", orNull(d.lineError)}};
}

json listenJson(const std::optional<ListenFacts> &listen) {
  if (!listen) return nullptr;
  const ListenFacts &l = *listen;
  json out = framingJson(l.framing);
  out["seconds"] = l.seconds;
  // One test governs the three counter fields, so they are filled or null together and the rise
  // can be checked against its two readings.
  const bool counted = l.before && l.after;
  out["errors"] = counted ? countersJson(l.rise()) : json(nullptr);
  out["counters_before"] = counted ? countersJson(*l.before) : json(nullptr);
  out["counters_after"] = counted ? countersJson(*l.after) : json(nullptr);
  return out;
}

json microsoftSignsJson(const std::optional<MicrosoftSigns> &signs) {
  if (!signs) return nullptr;
  return {{"bytes", signs->bytes},
          {"framing_errors", signs->framingErrors},
          {"high_bit", signs->highBit},
          {"identification", signs->identification}};
}

json baudScoresJson(const std::optional<std::map<int, Framing>> &baudScores) {
  if (!baudScores) return nullptr;
  json scores = json::object();
  // Object keys must be strings. ordered_json keeps the map's numeric order, where sorting the
  // keys as text would put 19200 before 2400.
  for (const auto &[baud, framing] : *baudScores) scores[std::to_string(baud)] = framing.score();
  return scores;
}

}  // namespace

std::string textReport(const Diagnosis &d) {
  std::string out = "mscmouse --diagnose " + shellWord(d.device) + "\n";
  pathCheck(out, d);
  driverCheck(out, d);
  accessCheck(out, d.access);
  holdersCheck(out, d);
  lineCheck(out, d);
  listenCheck(out, d);
  protocolCheck(out, d);
  ratesCheck(out, d);
  // Decided once and handed to adviceFor(), so that the verdict line and the advice beneath it
  // rest on the same judgement.
  const Verdict verdict = decideVerdict(d);
  out += std::string("verdict: ") + verdictName(verdict) + "\n";
  for (const std::string &line : adviceFor(d, verdict)) out += "  " + line + "\n";
  return out;
}

std::string jsonReport(const Diagnosis &d) {
  json report = pathJson(d);
  report["access"] = accessJson(d.access);
  report["holders"] = holdersJson(d.holders, d.device);
  report["busy"] = orNull(d.busyError);
  report["line"] = lineJson(d);
  report["listen"] = listenJson(d.listen);
  report["protocol"] = d.protocol ? json(protocolName(*d.protocol)) : json(nullptr);
  report["microsoft_signs"] = microsoftSignsJson(d.microsoftAt1200);
  report["baud_scores"] = baudScoresJson(d.baudScores);
  report["best_baud"] = orNull(d.bestBaud);
  report["stopped_by"] = orNull(d.stoppedBy);
  const Verdict verdict = decideVerdict(d);
  report["verdict"] = verdictName(verdict);
  report["advice"] = adviceFor(d, verdict);
  // Has to come after the last field is set and before dump(), which throws on a string that is
  // not valid UTF-8.
  makeStringsUtf8(report);
  // Without an indent dump() writes the object on one line, so the newline ends the whole report.
  return report.dump() + "\n";
}

}  // namespace mscmouse
