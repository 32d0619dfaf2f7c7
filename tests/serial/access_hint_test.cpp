// SPDX-License-Identifier: MIT
// The Permission-denied hint for nodes of each kind of ownership, on real
// files whose owner and mode the test sets.
#include "access_hint.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace mscmouse {
namespace {

// A group this process is not in and whose member list does not name the
// user either, so that joining it is the advice.
std::optional<group> aForeignGroup() {
  std::vector<gid_t> own(64);
  const int count = ::getgroups(static_cast<int>(own.size()), own.data());
  own.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  own.push_back(::getegid());
  ::setgrent();
  std::optional<group> found;
  while (const group *entry = ::getgrent()) {
    if (entry->gr_gid == 0 || std::find(own.begin(), own.end(), entry->gr_gid) != own.end())
      continue;
    if (entry->gr_mem != nullptr && entry->gr_mem[0] != nullptr) continue;
    found = *entry;
    break;
  }
  ::endgrent();
  return found;
}

class Node {
 public:
  Node() {
    char name[] = "/tmp/mscmouse-node-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    path_ = name;
  }
  ~Node() { ::unlink(path_.c_str()); }
  // False when this user may not give the file that owner.
  bool set(uid_t owner, gid_t group, mode_t mode) {
    return ::chown(path_.c_str(), owner, group) == 0 && ::chmod(path_.c_str(), mode) == 0;
  }
  const std::string &path() const { return path_; }
  std::string name() const { return path_.substr(path_.rfind('/') + 1); }

 private:
  std::string path_;
};

struct HintCase {
  const char *name;
  bool foreignGroup;  // owned by a group this process is not in; else root's
  mode_t mode;
  std::vector<std::string> said;
  std::vector<std::string> notSaid;
};

TEST(AccessHint, FitsTheNode) {
  const std::optional<group> foreign = aForeignGroup();
  const std::string foreignName = foreign ? foreign->gr_name : "";
  const std::vector<HintCase> cases = {
      {"root:root 0600",
       false,
       0600,
       {"run mscmouse as root", "udev rule", "GROUP=\"dialout\", MODE=\"0660\"", "mode 0600",
        "joining one does not help"},
       {"usermod"}},
      {"root:root 0660", false, 0660, {"run mscmouse as root", "udev rule"}, {"usermod"}},
      {"foreign group 0660",
       true,
       0660,
       {"Add yourself to its group " + foreignName,
        "sudo usermod -aG " + foreignName + " $USER, then log in again"},
       {"run mscmouse as root", "udev"}},
      {"foreign group 0600", true, 0600, {"run mscmouse as root", "udev rule"}, {"usermod"}},
  };
  for (const HintCase &c : cases) {
    if (c.foreignGroup && !foreign) {
      std::printf("skipped case %s: no group here that this process is not in\n", c.name);
      continue;
    }
    Node node;
    if (!node.set(0, c.foreignGroup ? foreign->gr_gid : 0, c.mode))
      GTEST_SKIP() << "only root may give a file another owner; running as uid " << ::getuid();
    const std::string hint = accessHint(node.path(), "dialout");
    for (const std::string &text : c.said) {
      EXPECT_NE(hint.find(text), std::string::npos)
          << c.name << ": hint lacks \"" << text << "\": " << hint;
    }
    for (const std::string &text : c.notSaid) {
      EXPECT_EQ(hint.find(text), std::string::npos)
          << c.name << ": hint should not say \"" << text << "\": " << hint;
    }
    if (!c.foreignGroup) {
      EXPECT_NE(hint.find("KERNEL==\"" + node.name() + "\""), std::string::npos)
          << c.name << ": the udev rule should match the node's own name: " << hint;
    }
  }
}

TEST(AccessHint, AMissingNodeStillGetsAWayOut) {
  EXPECT_EQ(accessHint("/nonexistent/ttyS9", "dialout"),
            "Run mscmouse as root, or ask the machine's administrator for access.");
}

}  // namespace
}  // namespace mscmouse
