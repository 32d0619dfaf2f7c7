// SPDX-License-Identifier: MIT
// Gathers what stat, sysfs and access() say about a device path.
#include "path_facts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "access_hint.hpp"
#include "path_text.hpp"
#include "unique_fd.hpp"

namespace mscmouse {
namespace {

// The USB device a tty hangs from: the nearest folder up its sysfs path that
// has an idVendor.
std::optional<std::string> usbDeviceOf(std::string dir) {
  while (dir.size() > 1) {
    if (::access((dir + "/idVendor").c_str(), R_OK) == 0) return dir;
    dir = dir.substr(0, dir.rfind('/'));
  }
  return std::nullopt;
}

std::string modeText(mode_t mode) {
  std::string text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
  const char *letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  return text;
}

// The driver nearest the line up its sysfs path, past the serial core's own
// "port" and "ctrl" (an 8250 port's is serial or serial8250, a USB adapter's
// ftdi_sio or pl2303).
std::optional<std::string> driverOf(std::string dir) {
  for (; dir.size() > std::string("/sys/devices").size(); dir = dir.substr(0, dir.rfind('/'))) {
    if (::access((dir + "/driver").c_str(), F_OK) != 0) continue;
    const std::string name = baseName(realPath(dir + "/driver"));
    if (name != "port" && name != "ctrl") return name;
  }
  return std::nullopt;
}

// The stable name udev made for the line, if any.
std::optional<std::string> byIdName(const std::string &resolved) {
  const std::string dir = "/dev/serial/by-id";
  DIR *listing = ::opendir(dir.c_str());
  if (!listing) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent *entry = ::readdir(listing)) {
    const std::string link = dir + "/" + entry->d_name;
    if (entry->d_name[0] != '.' && realPath(link) == resolved) found = link;
  }
  ::closedir(listing);
  return found;
}

}  // namespace

PathFacts examinePath(const std::string &path) {
  PathFacts facts;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return facts;
  facts.exists = true;
  facts.resolved = realPath(path);
  facts.characterDevice = S_ISCHR(info.st_mode);
  if (!facts.characterDevice) return facts;
  facts.byId = byIdName(facts.resolved);
  // The majors of the pseudo-terminals' far ends (Unix98 ptys).
  facts.pseudoTerminal = major(info.st_rdev) >= 136 && major(info.st_rdev) <= 143;
  // sysfs knows a tty without opening it, which may not be allowed.
  const std::string sysDev = "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" +
                             std::to_string(minor(info.st_rdev));
  const std::string subsystem = realPath(sysDev + "/subsystem");
  facts.terminal = baseName(subsystem) == "tty";
  if (!facts.terminal) {
    // sysfs has no pseudo-terminals: ask the line itself. One this user may
    // not open is taken for a terminal, and the access check tells the rest;
    // so is one taken for itself by another opener (TIOCEXCL refuses all but
    // root with EBUSY), which the holders check names.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    facts.terminal =
        fd ? ::isatty(fd.get()) != 0 : errno == EACCES || errno == EPERM || errno == EBUSY;
  }
  const std::string device = realPath(sysDev + "/device");
  facts.driver = driverOf(device);
  if (const auto usb = usbDeviceOf(device)) {
    facts.usbVendor = readFirstLine(*usb + "/idVendor");
    if (const auto product = readFirstLine(*usb + "/idProduct")) {
      const auto name = readFirstLine(*usb + "/product");
      facts.usbProduct = *product + (name ? " (" + *name + ")" : "");
    }
    facts.usbSerial = readFirstLine(*usb + "/serial");
  }
  // Only a UART whose receive FIFO has a trigger to set can say it.
  if (const auto trigger = readFirstLine(sysDev + "/rx_trig_bytes")) {
    try {
      facts.rxTriggerBytes = std::stoi(*trigger);
    } catch (const std::exception &) {
    }
  }
  if (const auto latency = readFirstLine(sysDev + "/device/latency_timer")) {
    try {
      facts.latencyTimerMs = std::stoi(*latency);
    } catch (const std::exception &) {
    }
  }
  return facts;
}

AccessFacts examineAccess(const std::string &path) {
  AccessFacts facts;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    facts.owner = userNameOrId(info.st_uid);
    facts.group = groupNameOrId(info.st_gid);
    // A user's login group is theirs though the group's member list may not
    // name them; only a group the database knows counts.
    const passwd *me = ::getpwuid(::getuid());
    facts.inGroupDatabase = me != nullptr && ::getgrgid(info.st_gid) != nullptr &&
                            (me->pw_gid == info.st_gid || userListedIn(info.st_gid));
    facts.mode = modeText(info.st_mode);
    facts.inThisLogin = processHasGroup(info.st_gid);
    facts.acl = ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
  }
  // O_NONBLOCK: a modem line without carrier would otherwise wait here.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  facts.canOpen = static_cast<bool>(fd) || (errno != EACCES && errno != EPERM);
  if (!fd) facts.openError = std::strerror(errno);
  return facts;
}

}  // namespace mscmouse
