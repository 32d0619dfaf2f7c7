// SPDX-License-Identifier: MIT
// Words what to do about a device node that refuses to open for this user.
#include "access_hint.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "outside_text.hpp"
#include "path_text.hpp"
#include "pseudo_terminal.hpp"
#include "udev_value.hpp"

namespace mscmouse {

// Words the advice for a device node that cannot be opened, from its owner, group and mode and
// from the ids this process runs with. accessHint and xServerAccessHint stat the path and pick a
// sentence by what they find, while serviceAccessHint works from the path and unit name alone. The
// lookups that come first supply names and memberships, with an id's number standing in where the
// database has no entry. Nothing here opens or changes the node: the result is text for the caller
// to show.
std::string groupNameOrId(gid_t gid) {
  const group *entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string userNameOrId(uid_t uid) {
  // getpwuid returns a record that a later lookup may overwrite, so the name is copied into the
  // result at once. An id of 1005 without an entry gives "1005".
  const passwd *entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

bool processHasGroup(gid_t gid) {
  // getgroups need not include the effective group, so that one is tested apart.
  if (::getegid() == gid) return true;
  // With size 0 getgroups writes nothing and returns how many groups there are.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  // A failed second call gives -1; testing got first keeps the search from running to an end
  // before begin.
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Reads the database's member list, not the process's credentials, so it sees a change made after
// login. A user who has the group only as a primary group is usually not in that list.
bool userListedIn(gid_t gid) {
  const group *entry = ::getgrgid(gid);
  if (entry == nullptr) return false;
  const std::string user = userNameOrId(::getuid());
  for (char **member = entry->gr_mem; member != nullptr && *member != nullptr; ++member)
    if (user == *member) return true;
  return false;
}

// The names in the hint come from the user and group databases and from the
// file system: escaped for the terminal, quoted as shell words in commands,
// and a node's name goes into the example rule only where udev would match it
// as it is.
std::string accessHint(const std::string &path, const std::string &ruleGroup) {
  // stat follows links, so for a link the owner and mode are those of the device it leads to.
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0)
    return "Run mscmouse as root, or ask the machine's administrator for access.";
  const std::string group = groupNameOrId(node.st_gid);
  const std::string nodeGroup = terminalSafe(group);
  const std::string groupWord = shellWord(group);
  // The line is read and written, so both bits count: 0660 passes, 0640 does not.
  const bool groupMayOpen = (node.st_mode & S_IRGRP) && (node.st_mode & S_IWGRP);
  if (groupMayOpen && node.st_gid != 0) {
    // The live credentials come before the database: a user who has the group already is also
    // listed there, and would be told in vain to log in again.
    if (processHasGroup(node.st_gid))
      return "Its group " + nodeGroup +
             " may open it and this process is in that group, so something else refuses it "
             "(an ACL, a security module): ask the machine's administrator.";
    if (userListedIn(node.st_gid))
      return "You were added to its group " + nodeGroup +
             " after this login began: log in again (or run newgrp " + groupWord + ").";
    return "Add yourself to its group " + nodeGroup + ": sudo usermod -aG " + groupWord +
           " $USER, then log in again.";
  }
  // The mask drops the file type and leaves at most four octal digits: 020600 is printed as
  // "0600".
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(node.st_mode & 07777));
  const std::string owner = terminalSafe(userNameOrId(node.st_uid));
  // A pty is made anew for each opener of its master; no udev rule sees it.
  if (isPseudoTerminal(node))
    return "It is a pseudo-terminal that belongs to " + owner + ":" + nodeGroup + " with mode " +
           mode + ", made for the program that opened its other side: run mscmouse as " +
           (node.st_uid == 0 ? "root." : owner + " or as root.");
  const std::string name = baseName(realPath(path));
  // Either wording has to run on into GROUP= below.
  const std::string match = udevMatchesLiterally(name) ? "such as KERNEL==\"" + name + "\", "
                                                       : "that matches it and sets ";
  return "It belongs to " + owner + ":" + nodeGroup + " with mode " + mode +
         ", so no group may open it and joining one does not help: run mscmouse as root, or "
         "let a group open it with a udev rule " +
         match + "GROUP=\"" + ruleGroup +
         "\", MODE=\"0660\" in /etc/udev/rules.d/ and join that group.";
}

std::string xServerAccessHint(const std::string &path) {
  // The effective user is the one whose rights the kernel checks on open.
  const uid_t self = ::geteuid();
  const std::string user = terminalSafe(userNameOrId(self));
  if (self == 0)
    return "The X server runs as root and is still refused, so something else refuses it (an "
           "ACL, a security module, a container's device list): ask the machine's "
           "administrator.";
  struct stat node {};
  // A failed stat does not end the function: known stays false, which rules out the group advice
  // and leaves the uaccess rule.
  const bool known = ::stat(path.c_str(), &node) == 0;
  if (known && isPseudoTerminal(node))
    return "It is a pseudo-terminal that belongs to " + terminalSafe(userNameOrId(node.st_uid)) +
           ", made for the program that opened its other side; the X server runs as " + user +
           ": let that program make it for " + user + ".";
  // Ends without punctuation, because one of two endings follows.
  const std::string uaccess =
      "The X server runs as " + user +
      ", who may not open it. Give the user at the seat access with a udev rule that matches "
      "the line and adds TAG+=\"uaccess\" in /etc/udev/rules.d/";
  const bool groupMayOpen =
      known && (node.st_mode & S_IRGRP) && (node.st_mode & S_IWGRP) && node.st_gid != 0;
  if (!groupMayOpen) return uaccess + ", then plug the adapter in again or reboot.";
  const std::string group = groupNameOrId(node.st_gid);
  return uaccess + ", or add " + user + " to its group " + terminalSafe(group) +
         " (sudo usermod -aG " + shellWord(group) + " " + shellWord(userNameOrId(self)) +
         "), then start the X session again.";
}

std::string serviceAccessHint(const std::string &path, const std::string &unit) {
  // Without a unit name the template's stands in, so the command stays complete.
  const std::string name = shellWord(unit.empty() ? "mscmouse@.service" : unit);
  return "The service runs as root without capabilities and may open only the serial lines its "
         "unit allows (DeviceAllow= for ttyS, ttyUSB and ttyACM): ls -l " +
         shellWord(path) +
         " shows what the line is; for another kind, allow it with sudo systemctl edit " + name +
         ".";
}

}  // namespace mscmouse
