// SPDX-License-Identifier: MIT
// What to do when a device node refuses to open with "Permission denied",
// worded for that node: joining its group helps only where the group may
// open it, and a root:root 0600 node needs root or a udev rule instead.
#pragma once

#include <sys/types.h>

#include <string>

namespace mscmouse {

// One or two sentences for path. ruleGroup is the group a udev rule would give
// the node ("dialout" for a serial port, "input" for /dev/uinput).
std::string accessHint(const std::string &path, const std::string &ruleGroup);

// The same for the X server, which opens the line as its own user: a
// rootless Xorg runs as the user at the seat, whom a udev rule's uaccess tag
// gives access, or who joins the node's group.
std::string xServerAccessHint(const std::string &path);

// The same for the service, root without capabilities behind its unit's
// device allow-list.
std::string serviceAccessHint(const std::string &path, const std::string &unit);

// The name in the user or group database, or the number when it has none.
std::string groupNameOrId(gid_t gid);
std::string userNameOrId(uid_t uid);

// In gid now: the effective group or a supplementary one of this process.
bool processHasGroup(gid_t gid);

// Listed as a member in the group database, which a new login would give.
bool userListedIn(gid_t gid);

}  // namespace mscmouse
