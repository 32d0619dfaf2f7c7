// SPDX-License-Identifier: MIT
#include "report.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "mouse_buttons.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// Keys in the order a person reads them.
using json = nlohmann::ordered_json;

template <typename T>
json orNull(const std::optional<T> &value) {
  return value ? json(*value) : json(nullptr);
}

std::string percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return "0%";
  return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

std::string scoreText(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", score);
  return text;
}

// A detail quotes paths, process names and the adapter's own attributes:
// escaped here once, so none of them reaches the terminal raw.
void check(std::string &out, bool passed, const std::string &name, const std::string &detail) {
  out += std::string(passed ? "[ ok ] " : "[FAIL] ") + name + ": " + terminalSafe(detail) + "\n";
}

// JSON strings must be UTF-8; a path or a process name need not be.
void makeStringsUtf8(json &value) {
  if (value.is_string())
    value = utf8Safe(value.get_ref<const std::string &>());
  else if (value.is_structured())
    for (json &member : value) makeStringsUtf8(member);
}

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

}  // namespace

std::string textReport(const Diagnosis &d) {
  std::string out = "mscmouse --diagnose " + terminalSafe(d.device) + "\n";
  const PathFacts &p = d.path;
  if (!p.exists) {
    check(out, false, "path", d.device + " does not exist");
  } else {
    std::string detail = d.device;
    if (p.resolved != d.device) detail += " -> " + p.resolved;
    detail += p.characterDevice ? (p.terminal ? ", a terminal device"
                                              : ", a character device "
                                                "but not a terminal")
                                : ", not a character device";
    check(out, p.characterDevice && p.terminal, "path", detail);
  }
  if (p.driver || p.usbVendor) {
    std::string detail = p.driver ? *p.driver : "unknown driver";
    if (p.usbVendor)
      detail += ", USB " + *p.usbVendor + ":" + p.usbProduct.value_or("?") +
                (p.usbSerial ? " serial " + *p.usbSerial : "");
    if (p.latencyTimerMs) detail += ", latency timer " + std::to_string(*p.latencyTimerMs) + " ms";
    check(out, !p.latencyTimerMs || *p.latencyTimerMs <= 1, "driver", detail);
  }
  if (d.access) {
    const AccessFacts &a = *d.access;
    std::string detail =
        a.canOpen ? "this user can open it" : "this user cannot open it (" + a.openError + ")";
    detail += "; " + a.mode + " " + a.owner + ":" + a.group + (a.acl ? " with an ACL" : "");
    if (!a.canOpen && a.inGroupDatabase && !a.inThisLogin)
      detail += "; you are in " + a.group + " but this login is not";
    check(out, a.canOpen, "access", detail);
  }
  if (d.holders) {
    check(out, d.holders->empty() && !d.busyError, "holders",
          !d.holders->empty() ? "also open in " + describeHolders(*d.holders)
          : d.busyError       ? *d.busyError
                              : "no other process has it open");
  }
  if (d.line) {
    const LineFacts &l = *d.line;
    check(out, !d.lineError, "line",
          (d.lineError ? *d.lineError : l.took + " taken") + "; " +
              (l.modemLines ? (l.raised ? "DTR and RTS raised (the mouse's power)"
                                        : "DTR and RTS did not come up")
                            : "no modem lines to raise (a pseudo-terminal or a three-wire line)"));
  } else if (d.lineError) {
    check(out, false, "line", *d.lineError);
  }
  if (d.listen) {
    const ListenFacts &l = *d.listen;
    const Framing &f = l.framing;
    std::string detail = std::to_string(f.bytes) + " bytes in " + scoreText(l.seconds) + " s";
    if (f.bytes > 0) {
      detail += ", " + percent(static_cast<std::size_t>(f.score() * 1000), 1000) +
                " framed as Mouse Systems packets (" + std::to_string(f.packets) + " packets, " +
                std::to_string(f.skipped) + " bytes skipped, " + std::to_string(f.resyncs) +
                " resyncs)";
    }
    if (f.packets > 0) {
      detail += "; buttons seen: " + buttonNames(f.buttonsChanged) + "; motion dx " +
                std::to_string(f.minDx) + ".." + std::to_string(f.maxDx) + ", dy " +
                std::to_string(f.minDy) + ".." + std::to_string(f.maxDy);
    }
    if (l.before && l.after) {
      const LineErrors rise = l.rise();
      detail += "; UART errors while listening: frame " + std::to_string(rise.frame) + ", parity " +
                std::to_string(rise.parity) + ", overrun " + std::to_string(rise.overrun) +
                ", break " + std::to_string(rise.brk);
    } else {
      detail += "; this driver keeps no error counters";
    }
    check(out, f.bytes > 0, "listen", detail);
  }
  if (d.protocol) {
    const bool atAnotherRate = d.bestBaud && *d.bestBaud != d.baud;
    std::string detail = "the stream looks like ";
    if (*d.protocol == Protocol::MouseSystems)
      detail += "a Mouse Systems mouse at " + std::to_string(d.bestBaud.value_or(d.baud)) +
                " baud" +
                (atAnotherRate ? ", not at the " + std::to_string(d.baud) + " asked for" : "");
    else if (*d.protocol == Protocol::Microsoft)
      detail += "a Microsoft mouse (three-byte packets, 7-bit frames)";
    else
      detail += "neither protocol";
    if (*d.protocol != Protocol::MouseSystems && d.microsoftAt1200) {
      const MicrosoftSigns &m = *d.microsoftAt1200;
      detail += "; at 1200 baud " + percent(m.framingErrors, m.bytes) + " framing errors, " +
                percent(m.highBit, m.bytes) + " with bit 7 set" +
                (m.identification ? ", \"M\" at line-up" : "");
    }
    check(out, *d.protocol == Protocol::MouseSystems && !atAnotherRate, "protocol", detail);
  }
  if (d.baudScores) {
    std::string detail;
    for (const auto &[baud, framing] : *d.baudScores)
      detail +=
          (detail.empty() ? "" : ", ") + std::to_string(baud) + " " + scoreText(framing.score());
    detail += d.bestBaud ? "; best " + std::to_string(*d.bestBaud) : "; no rate frames";
    // Rates are probed only when the chosen one failed.
    check(out, false, "rates", detail);
  }
  const Verdict verdict = decideVerdict(d);
  out += std::string("verdict: ") + verdictName(verdict) + "\n";
  for (const std::string &line : adviceFor(d, verdict)) out += "  " + terminalSafe(line) + "\n";
  return out;
}

std::string jsonReport(const Diagnosis &d) {
  const PathFacts &p = d.path;
  json report;
  report["device"] = d.device;
  report["resolved"] = p.exists ? json(p.resolved) : json(nullptr);
  report["character_device"] = p.exists ? json(p.characterDevice) : json(nullptr);
  report["terminal"] = p.exists ? json(p.terminal) : json(nullptr);
  report["driver"] = orNull(p.driver);
  report["usb"] = p.usbVendor ? json{{"vendor", *p.usbVendor},
                                     {"product", orNull(p.usbProduct)},
                                     {"serial", orNull(p.usbSerial)}}
                              : json(nullptr);
  report["latency_timer_ms"] = orNull(p.latencyTimerMs);
  if (d.access) {
    const AccessFacts &a = *d.access;
    report["access"] = {{"can_open", a.canOpen},
                        {"error", a.openError.empty() ? json(nullptr) : json(a.openError)},
                        {"owner", a.owner},
                        {"group", a.group},
                        {"mode", a.mode},
                        {"acl", a.acl},
                        {"in_group_database", a.inGroupDatabase},
                        {"in_this_login", a.inThisLogin}};
  } else {
    report["access"] = nullptr;
  }
  if (d.holders) {
    json holders = json::array();
    for (const LineHolder &h : *d.holders)
      holders.push_back({{"pid", h.pid},
                         {"command", h.command},
                         {"unit", h.unit.empty() ? json(nullptr) : json(h.unit)}});
    report["holders"] = holders;
  } else {
    report["holders"] = nullptr;
  }
  report["busy"] = orNull(d.busyError);
  if (d.line) {
    report["line"] = {{"asked", d.line->asked},
                      {"took", d.line->took},
                      {"modem_lines", d.line->modemLines},
                      {"dtr_rts_raised", d.line->modemLines ? json(d.line->raised) : json(nullptr)},
                      {"error", orNull(d.lineError)}};
  } else {
    report["line"] = d.lineError ? json{{"error", *d.lineError}} : json(nullptr);
  }
  if (d.listen) {
    const ListenFacts &l = *d.listen;
    json listen = framingJson(l.framing);
    listen["seconds"] = l.seconds;
    if (l.before && l.after) {
      listen["errors"] = countersJson(l.rise());
      listen["counters_before"] = countersJson(*l.before);
      listen["counters_after"] = countersJson(*l.after);
    } else {
      listen["errors"] = listen["counters_before"] = listen["counters_after"] = nullptr;
    }
    report["listen"] = listen;
  } else {
    report["listen"] = nullptr;
  }
  report["protocol"] = d.protocol ? json(protocolName(*d.protocol)) : json(nullptr);
  if (d.microsoftAt1200) {
    const MicrosoftSigns &m = *d.microsoftAt1200;
    report["microsoft_signs"] = {{"bytes", m.bytes},
                                 {"framing_errors", m.framingErrors},
                                 {"high_bit", m.highBit},
                                 {"identification", m.identification}};
  } else {
    report["microsoft_signs"] = nullptr;
  }
  if (d.baudScores) {
    json scores = json::object();
    for (const auto &[baud, framing] : *d.baudScores)
      scores[std::to_string(baud)] = framing.score();
    report["baud_scores"] = scores;
  } else {
    report["baud_scores"] = nullptr;
  }
  report["best_baud"] = orNull(d.bestBaud);
  report["stopped_by"] = orNull(d.stoppedBy);
  const Verdict verdict = decideVerdict(d);
  report["verdict"] = verdictName(verdict);
  report["advice"] = adviceFor(d, verdict);
  makeStringsUtf8(report);
  return report.dump() + "\n";
}

}  // namespace mscmouse
