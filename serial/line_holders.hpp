// SPDX-License-Identifier: MIT
// Which other programs have a serial line open. A getty, gpm, ModemManager
// or brltty on the mouse's line takes bytes that never reach mscmouse, and
// TIOCEXCL does not keep out one that runs as root.
#pragma once

#include <string>
#include <vector>

namespace mscmouse {

// What kind of holder it is decides how it is freed: an X server lets go
// of one input device at a time (xinput disable), a service is stopped by
// its unit, any other process by its pid.
enum class HolderKind { XServer, Service, Process };

struct LineHolder {
  int pid = 0;
  std::string command;  // from /proc/PID/comm
  std::string unit;     // the systemd unit it runs in ("serial-getty@ttyS0.service"), or ""
  bool reads = false;   // seen blocked in read on the line; false when that cannot be told
};

// The service a process runs in, from its cgroup path under procDir
// ("/proc/self": "0::/system.slice/serial-getty@ttyS0.service" or a v1 line
// that ends so); "" outside a service.
std::string unitOf(const std::string &procDir);

HolderKind holderKind(const LineHolder &holder);
// "x-server", "service", "process": for reports.
const char *holderKindName(HolderKind kind);

// Every other process with the character device behind path open, as far as
// /proc shows this user (another user's descriptors are not readable without
// root). Empty when path is not a character device.
std::vector<LineHolder> lineHolders(const std::string &path);

// Whether this process itself has the line open: in the X server, another
// of its input devices took it first.
bool heldByThisProcess(const std::string &path);

// "1234 (agetty, serial-getty@ttyS0.service), 99 (cat)", the names escaped
// with terminalSafe: the text is shown as it is.
std::string describeHolders(const std::vector<LineHolder> &holders);
// Who has the line, which of them read it, in words that agree in number:
// "99 (cat) reads it", "1 (a), 2 (b) have it open",
// "99 (cat) reads it and 7 (sleep) has it open".
std::string describeHoldersAndReaders(const std::vector<LineHolder> &holders);

// The commands that stop them, one per holder: "sudo systemctl stop UNIT"
// where there is a unit (as a shell word: pasted, it runs nothing else),
// "kill PID" otherwise. Never for an X server, which is not stopped to free
// one line: see x_server_holder.hpp.
std::string howToStop(const std::vector<LineHolder> &holders);

// "it" or "them", as many as there are.
const char *itOrThem(const std::vector<LineHolder> &holders);

}  // namespace mscmouse
