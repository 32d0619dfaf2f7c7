// SPDX-License-Identifier: MIT
// The Permission-denied hint for nodes of each kind of ownership, on real
// files whose owner and mode the test sets.
#include "access_hint.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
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
// user either, so that joining it is the advice. Copied out: getgrent's
// record is gone after endgrent.
struct ForeignGroup {
  std::string name;
  gid_t gid;
};

std::optional<ForeignGroup> aForeignGroup() {
  std::vector<gid_t> own(64);
  const int count = ::getgroups(static_cast<int>(own.size()), own.data());
  own.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  own.push_back(::getegid());
  ::setgrent();
  std::optional<ForeignGroup> found;
  while (const group *entry = ::getgrent()) {
    if (entry->gr_gid == 0 || std::find(own.begin(), own.end(), entry->gr_gid) != own.end())
      continue;
    if (entry->gr_mem != nullptr && entry->gr_mem[0] != nullptr) continue;
    found = ForeignGroup{entry->gr_name, entry->gr_gid};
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
  mode_t mode;
  std::vector<std::string> said;
  std::vector<std::string> notSaid;
};

// The hint for a node of root's owner and the given group, checked against
// what it must and must not say.
void expectHint(const HintCase &c, gid_t group) {
  Node node;
  if (!node.set(0, group, c.mode))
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
  if (group == 0) {
    EXPECT_NE(hint.find("KERNEL==\"" + node.name() + "\""), std::string::npos)
        << c.name << ": the udev rule should match the node's own name: " << hint;
  }
}

TEST(AccessHint, FitsANodeOfRootsGroup) {
  const std::vector<HintCase> cases = {
      {"root:root 0600",
       0600,
       {"run mscmouse as root", "udev rule", "GROUP=\"dialout\", MODE=\"0660\"", "mode 0600",
        "joining one does not help"},
       {"usermod"}},
      {"root:root 0660", 0660, {"run mscmouse as root", "udev rule"}, {"usermod"}},
  };
  for (const HintCase &c : cases) {
    expectHint(c, 0);
    if (IsSkipped()) return;
  }
}

TEST(AccessHint, FitsANodeOfAGroupThisUserIsNotIn) {
  const std::optional<ForeignGroup> foreign = aForeignGroup();
  if (!foreign) GTEST_SKIP() << "no group here that this process is not in and could join";
  const std::vector<HintCase> cases = {
      {"foreign group 0660",
       0660,
       {"Add yourself to its group " + foreign->name,
        "sudo usermod -aG " + foreign->name + " $USER, then log in again"},
       {"run mscmouse as root", "udev"}},
      {"foreign group 0600", 0600, {"run mscmouse as root", "udev rule"}, {"usermod"}},
  };
  for (const HintCase &c : cases) {
    expectHint(c, foreign->gid);
    if (IsSkipped()) return;
  }
}

// No udev rule can match a pty: it is made for each opener of its master.
TEST(AccessHint, APseudoTerminalGetsNoUdevRule) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  const std::string path = ::ptsname(master);
  const std::string hint = accessHint(path, "dialout");
  ::close(master);
  // The pty belongs to whoever opened it: this process.
  const std::string runAs = ::getuid() == 0 ? "run mscmouse as root." : " or as root.";
  EXPECT_EQ(hint.find("udev"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("KERNEL=="), std::string::npos) << hint;
  EXPECT_NE(hint.find("It is a pseudo-terminal that belongs to "), std::string::npos) << hint;
  EXPECT_NE(hint.find(runAs), std::string::npos) << hint;
}

TEST(AccessHint, AMissingNodeStillGetsAWayOut) {
  EXPECT_EQ(accessHint("/nonexistent/ttyS9", "dialout"),
            "Run mscmouse as root, or ask the machine's administrator for access.");
}

struct NodeNameCase {
  const char *name;
  std::string nodeName;
  bool matched;  // whether the example rule may match it by its name
};

// The node's name goes into the example rule only where udev would match it
// as it is, and never reaches the terminal raw.
TEST(AccessHint, ANodeNameThatWouldSteerTheRuleIsLeftOutOfIt) {
  const NodeNameCase cases[] = {
      {"plain", "ttyS0", true},
      {"quote adds a key", "a\", RUN+=\"reboot", false},
      {"line break", "a\nRUN+=\"reboot\"", false},
      {"glob", "ttyS*", false},
      {"substitution", "tty%k", false},
      {"escape sequence", "tty\x1b[2J", false},
      {"not utf-8", "tty\xff", false},
  };
  for (const NodeNameCase &c : cases) {
    char dir[] = "/tmp/mscmouse-names-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/" + c.nodeName;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << c.name;
    ::close(fd);
    const bool owned = ::chown(path.c_str(), 0, 0) == 0 && ::chmod(path.c_str(), 0600) == 0;
    const std::string hint = owned ? accessHint(path, "dialout") : "";
    ::unlink(path.c_str());
    ::rmdir(dir);
    if (!owned) GTEST_SKIP() << "only root may give a file to root; running as uid " << ::getuid();
    const std::string match = "udev rule such as KERNEL==\"" + c.nodeName + "\", GROUP=\"dialout\"";
    EXPECT_EQ(hint.find(match) != std::string::npos, c.matched) << c.name << ": " << hint;
    EXPECT_EQ(hint.find("KERNEL==") != std::string::npos, c.matched) << c.name << ": " << hint;
    EXPECT_NE(hint.find("GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/"),
              std::string::npos)
        << c.name << ": " << hint;
    for (const char ch : hint)
      EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f &&
                  static_cast<unsigned char>(ch) < 0x80)
          << c.name << ": a raw byte in " << hint;
  }
}

}  // namespace
}  // namespace mscmouse
