// SPDX-License-Identifier: MIT
// Everything --diagnose found about one serial line, as plain data: the
// checks fill it, decideVerdict (verdict.hpp) judges it and the report
// prints it. A part that was not examined (the line of a device that cannot
// be opened) stays empty, and the JSON report gives it as null.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "line_holders.hpp"
#include "stream_analysis.hpp"

namespace mscmouse {

struct PathFacts {
  bool exists = false;
  std::string resolved;             // the path with every link followed
  std::optional<std::string> byId;  // its /dev/serial/by-id name, for a USB adapter
  bool characterDevice = false;
  bool terminal = false;
  bool pseudoTerminal = false;        // a pty's far end: no UART, no service to start for it
  std::optional<std::string> driver;  // the kernel driver behind it (8250, ftdi_sio, ...)
  std::optional<std::string> usbVendor, usbProduct, usbSerial;  // where it is a USB adapter
  std::optional<int> latencyTimerMs;                            // an FTDI adapter's receive latency
  std::optional<int> rxTriggerBytes;  // a 16550A-class UART's receive trigger
};

struct AccessFacts {
  bool canOpen = false;
  std::string openError;           // strerror when it cannot
  std::string owner, group, mode;  // "root", "dialout", "crw-rw----"
  bool acl = false;                // an access ACL beyond the mode
  bool inGroupDatabase = false;    // the user is a member of the device's group
  bool inThisLogin = false;        // ... and this process has that group
};

struct LineFacts {
  std::string asked;        // "8N2 1200"
  std::string took;         // what the line reads back as
  bool modemLines = false;  // the line has DTR and RTS to raise
  bool raised = false;      // DTR and RTS read back as up
};

// The UART's error counters (TIOCGICOUNT).
struct LineErrors {
  int frame = 0, parity = 0, overrun = 0, brk = 0;
};

struct ListenFacts {
  double seconds = 0;    // as long as it listened
  bool stopped = false;  // a stop signal ended it early
  ByteStream bytes;
  Framing framing;
  // Where the driver keeps the counters: before and after listening.
  std::optional<LineErrors> before, after;
  LineErrors rise() const {
    if (!before || !after) return {};
    return {after->frame - before->frame, after->parity - before->parity,
            after->overrun - before->overrun, after->brk - before->brk};
  }
};

struct Diagnosis {
  std::string device;
  int baud = 1200;
  PathFacts path;
  std::optional<AccessFacts> access;
  std::optional<std::vector<LineHolder>> holders;
  std::optional<std::string> busyError;  // the line is taken for itself by another opener
  std::optional<std::string> lineError;  // the line could not be set up
  std::optional<LineFacts> line;
  std::optional<ListenFacts> listen;
  std::optional<MicrosoftSigns> microsoftAt1200;     // when the line was heard at 1200
  std::optional<Protocol> protocol;                  // when anything was heard
  std::optional<std::map<int, Framing>> baudScores;  // when the rates were probed
  std::optional<int> bestBaud;
  std::optional<std::string> stoppedBy;  // "SIGINT": the report is of what came until then
};

}  // namespace mscmouse
