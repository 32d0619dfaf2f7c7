// SPDX-License-Identifier: MIT
// Finds the other processes that hold a serial line open, through /proc.
#include "line_holders.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "outside_text.hpp"
#include "path_text.hpp"
#include "pseudo_terminal.hpp"

namespace mscmouse {
namespace {

struct CloseDir {
  void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

bool isPid(const char *name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  return true;
}

// A pty's numbers are unique only within one devpts instance, and a
// container or chroot may mount its own, so for them the filesystem has to
// match as well.
bool isSameLine(const struct stat &node, const struct stat &line) {
  if (!S_ISCHR(node.st_mode) || node.st_rdev != line.st_rdev) return false;
  return !isPseudoTerminal(line) || node.st_dev == line.st_dev;
}

// The descriptor numbers under which a process has the line open.
std::vector<long> lineFds(const std::string &fdDir, const struct stat &line) {
  std::vector<long> fds;
  DirHandle dir(::opendir(fdDir.c_str()));
  if (!dir) return fds;
  while (const dirent *entry = ::readdir(dir.get())) {
    struct stat info {};
    if (isPid(entry->d_name) && ::stat((fdDir + "/" + entry->d_name).c_str(), &info) == 0 &&
        isSameLine(info, line))
      fds.push_back(std::stol(entry->d_name));
  }
  return fds;
}

// /proc/PID/syscall reads "0 0x3 ..." while the process waits in read(3,
// ...); only root or the owner may read it, and anything else is "running"
// or another call, which tells nothing.
bool blockedInReadOn(const std::string &procDir, const std::vector<long> &fds) {
  const std::optional<std::string> call = readFirstLine(procDir + "/syscall");
  if (!call) return false;
  std::istringstream fields(*call);
  long number = -1;
  std::string firstArgument;
  if (!(fields >> number >> firstArgument) || number != SYS_read) return false;
  const long fd = std::strtol(firstArgument.c_str(), nullptr, 16);
  return std::find(fds.begin(), fds.end(), fd) != fds.end();
}

std::string joined(const std::vector<LineHolder> &holders, bool readers) {
  std::vector<LineHolder> some;
  std::copy_if(holders.begin(), holders.end(), std::back_inserter(some),
               [readers](const LineHolder &holder) { return holder.reads == readers; });
  if (some.empty()) return "";
  const bool one = some.size() == 1;
  return describeHolders(some) +
         (readers ? (one ? " reads it" : " read it") : (one ? " has it open" : " have it open"));
}

}  // namespace

std::string unitOf(const std::string &procDir) {
  std::ifstream in(procDir + "/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const std::string last = baseName(line);
    const std::string suffix = ".service";
    if (last.size() > suffix.size() &&
        last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0)
      return last;
  }
  return "";
}

std::vector<LineHolder> lineHolders(const std::string &path) {
  std::vector<LineHolder> holders;
  struct stat line {};
  if (::stat(path.c_str(), &line) != 0 || !S_ISCHR(line.st_mode)) return holders;
  DirHandle proc(::opendir("/proc"));
  if (!proc) return holders;
  const std::string self = std::to_string(::getpid());
  while (const dirent *entry = ::readdir(proc.get())) {
    if (!isPid(entry->d_name) || self == entry->d_name) continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    const std::vector<long> fds = lineFds(dir + "/fd", line);
    if (fds.empty()) continue;
    holders.push_back({std::stoi(entry->d_name), readFirstLine(dir + "/comm").value_or(""),
                       unitOf(dir), blockedInReadOn(dir, fds)});
  }
  return holders;
}

HolderKind holderKind(const LineHolder &holder) {
  // Debian's Xorg runs as /usr/lib/xorg/Xorg; X is the usual link to it.
  if (holder.command == "Xorg" || holder.command == "X") return HolderKind::XServer;
  return holder.unit.empty() ? HolderKind::Process : HolderKind::Service;
}

const char *holderKindName(HolderKind kind) {
  switch (kind) {
    case HolderKind::XServer:
      return "x-server";
    case HolderKind::Service:
      return "service";
    case HolderKind::Process:
      break;
  }
  return "process";
}

bool heldByThisProcess(const std::string &path) {
  struct stat line {};
  if (::stat(path.c_str(), &line) != 0 || !S_ISCHR(line.st_mode)) return false;
  return !lineFds("/proc/self/fd", line).empty();
}

std::string describeHolders(const std::vector<LineHolder> &holders) {
  std::string text;
  for (const LineHolder &holder : holders) {
    if (!text.empty()) text += ", ";
    text += std::to_string(holder.pid) + " (" + terminalSafe(holder.command);
    if (!holder.unit.empty()) text += ", " + terminalSafe(holder.unit);
    text += ")";
  }
  return text;
}

std::string howToStop(const std::vector<LineHolder> &holders) {
  std::string text;
  for (const LineHolder &holder : holders) {
    if (!text.empty()) text += "; ";
    // A unit is named by its cgroup, and whoever may make a cgroup names it.
    text += holder.unit.empty() ? "kill " + std::to_string(holder.pid)
                                : "sudo systemctl stop " + shellWord(holder.unit);
  }
  return text;
}

std::string describeHoldersAndReaders(const std::vector<LineHolder> &holders) {
  const std::string readers = joined(holders, true);
  const std::string others = joined(holders, false);
  if (readers.empty() || others.empty()) return readers + others;
  return readers + " and " + others;
}

const char *itOrThem(const std::vector<LineHolder> &holders) {
  return holders.size() == 1 ? "it" : "them";
}

}  // namespace mscmouse
