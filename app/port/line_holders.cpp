// SPDX-License-Identifier: MIT
#include "line_holders.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>

#include "path_text.hpp"
#include "say.hpp"

namespace mscmouse {
namespace {

struct CloseDir {
  // unique_ptr calls this for a non-null pointer only, so a failed opendir never reaches closedir.
  void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// Serves for the entries of /proc and of a process's fd directory alike: both are numbers there,
// and this passes over "." and "..". The cast keeps isdigit defined for bytes above 127, which may
// be negative as char.
bool isPid(const char *name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (!std::isdigit(static_cast<unsigned char>(*name))) return false;
  return true;
}

// Numbers 136 to 143 are pty slaves (/dev/pts/N). Their numbers are unique
// only within one devpts instance, and a container or chroot may mount its
// own, so for them the filesystem has to match as well.
bool isSameLine(const struct stat &node, const struct stat &line) {
  // st_rdev is the device a node stands for and st_dev the filesystem the node lies on, so two
  // nodes with different paths still match when they lead to one device.
  if (!S_ISCHR(node.st_mode) || node.st_rdev != line.st_rdev) return false;
  const unsigned int number = major(line.st_rdev);
  // /dev/ttyS0 has major 4 and matches by number alone; a pty slave with major 136 also needs the
  // same st_dev.
  return number < 136 || number > 143 || node.st_dev == line.st_dev;
}

bool holdsLine(const std::string &fdDir, const struct stat &line) {
  DirHandle dir(::opendir(fdDir.c_str()));
  // The process may have ended, or belong to another user; either way it counts as not holding the
  // line.
  if (!dir) return false;
  while (const dirent *entry = ::readdir(dir.get())) {
    struct stat info {};
    // stat follows the link to the open file itself. A descriptor closed since readdir makes it
    // fail and is passed over.
    if (isPid(entry->d_name) && ::stat((fdDir + "/" + entry->d_name).c_str(), &info) == 0 &&
        isSameLine(info, line))
      return true;
  }
  return false;
}

// The service a process runs in, from its cgroup path
// ("0::/system.slice/serial-getty@ttyS0.service" or a v1 line that ends so).
std::string unitOf(const std::string &procDir) {
  std::ifstream in(procDir + "/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const std::string last = baseName(line);
    const std::string suffix = ".service";
    // The name has to be longer than the suffix, which also keeps the subtraction below from
    // wrapping. A path ending in "session-2.scope" does not match, and the next line is tried.
    if (last.size() > suffix.size() &&
        last.compare(last.size() - suffix.size(), suffix.size(), suffix) == 0)
      return last;
  }
  return "";
}

}  // namespace

std::vector<LineHolder> lineHolders(const std::string &path) {
  std::vector<LineHolder> holders;
  struct stat line {};
  if (::stat(path.c_str(), &line) != 0 || !S_ISCHR(line.st_mode)) return holders;
  DirHandle proc(::opendir("/proc"));
  if (!proc) return holders;
  const std::string self = std::to_string(::getpid());
  while (const dirent *entry = ::readdir(proc.get())) {
    // This process may have the line open itself and must not be listed as another holder.
    if (!isPid(entry->d_name) || self == entry->d_name) continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    if (!holdsLine(dir + "/fd", line)) continue;
    // The process can end between the check above and these reads; it is then still listed, with
    // its command or unit left empty.
    holders.push_back(
        {std::stoi(entry->d_name), firstLine(dir + "/comm").value_or(""), unitOf(dir)});
  }
  return holders;
}

std::string describeHolders(const std::vector<LineHolder> &holders) {
  std::string text;
  for (const LineHolder &holder : holders) {
    if (!text.empty()) text += ", ";
    text += std::to_string(holder.pid) + " (" + holder.command;
    if (!holder.unit.empty()) text += ", " + holder.unit;
    text += ")";
  }
  return text;
}

std::string howToStop(const std::vector<LineHolder> &holders) {
  std::string text;
  for (const LineHolder &holder : holders) {
    if (!text.empty()) text += "; ";
    // A service may be started again by systemd after a kill, so its unit is stopped instead of
    // the process.
    text += holder.unit.empty() ? "kill " + std::to_string(holder.pid)
                                : "sudo systemctl stop " + holder.unit;
  }
  return text;
}

void warnOfLineHolders(const std::string &path) {
  const std::vector<LineHolder> holders = lineHolders(path);
  if (holders.empty()) return;
  const bool one = holders.size() == 1;
  // The temporary strings last until the end of this statement, so the pointers from c_str() hold
  // throughout the call.
  say("%s is also open in %s: bytes %s never reach mscmouse, so the mouse may move in "
      "jerks or not at all. Stop %s (%s); reading on meanwhile.",
      path.c_str(), describeHolders(holders).c_str(), one ? "it reads" : "they read",
      one ? "it" : "them", howToStop(holders).c_str());
}

}  // namespace mscmouse
