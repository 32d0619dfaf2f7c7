// SPDX-License-Identifier: MIT
// Other openers of a line, found through /proc on a real pseudo-terminal
// held by a child process.
#include "line_holders.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace mscmouse {
namespace {

// A child that opens the slave of a new pty and waits, until destroyed.
// The pty comes from the system's devpts, or from the one mounted at
// `devpts`.
class HeldPty {
 public:
  explicit HeldPty(const std::string &devpts = "") {
    if (devpts.empty()) {
      master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(master_, 0);
      EXPECT_EQ(::grantpt(master_), 0);
      EXPECT_EQ(::unlockpt(master_), 0);
      path_ = ::ptsname(master_);
    } else {
      master_ = ::open((devpts + "/ptmx").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      EXPECT_GE(master_, 0);
      int number = -1;
      int unlock = 0;
      EXPECT_EQ(::ioctl(master_, TIOCGPTN, &number), 0);
      EXPECT_EQ(::ioctl(master_, TIOCSPTLCK, &unlock), 0);
      path_ = devpts + "/" + std::to_string(number);
    }
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
      const char byte = fd >= 0 ? 1 : 0;
      [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1) << "the child could not open " << path_;
    ::close(ready[0]);
  }
  ~HeldPty() {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    ::close(master_);
  }
  const std::string &path() const { return path_; }
  pid_t child() const { return child_; }

 private:
  int master_ = -1;
  pid_t child_ = -1;
  std::string path_;
};

TEST(LineHolders, NamesAnotherProcessThatHasTheLineOpenButNotThisOne) {
  HeldPty pty;
  // This process's own descriptor on the line is not a holder.
  const int own = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  const std::vector<LineHolder> holders = lineHolders(pty.path());
  ::close(own);
  ASSERT_EQ(holders.size(), 1u) << describeHolders(holders);
  EXPECT_EQ(holders[0].pid, pty.child());
  EXPECT_EQ(holders[0].command, "serial_unit_tes");  // comm keeps 15 bytes
}

// A devpts instance of its own, as a container or chroot mounts one.
class DevptsInstance {
 public:
  DevptsInstance() {
    char name[] = "/tmp/line-holders-devpts.XXXXXX";
    if (::mkdtemp(name) == nullptr) {
      error_ = std::strerror(errno);
      return;
    }
    dir_ = name;
    if (::mount("devpts", name, "devpts", 0, "newinstance,ptmxmode=0600") != 0)
      error_ = std::strerror(errno);
  }
  ~DevptsInstance() {
    if (error_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  const std::string &dir() const { return dir_; }
  const std::string &error() const { return error_; }

 private:
  std::string dir_;
  std::string error_;
};

// Both instances number their first pty 0, with the same device number;
// only the one in the line's own instance holds the line.
TEST(LineHolders, APtyOfAnotherDevptsWithTheSameNumberIsNoHolder) {
  DevptsInstance first;
  DevptsInstance second;
  if (!first.error().empty() || !second.error().empty())
    GTEST_SKIP() << "cannot mount a devpts instance here (needs root): "
                 << (first.error().empty() ? second.error() : first.error());
  HeldPty line(first.dir());
  HeldPty other(second.dir());
  struct stat a {};
  struct stat b {};
  ASSERT_EQ(::stat(line.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(other.path().c_str(), &b), 0);
  ASSERT_EQ(a.st_rdev, b.st_rdev) << line.path() << " and " << other.path();

  const std::vector<LineHolder> holders = lineHolders(line.path());
  ASSERT_EQ(holders.size(), 1u) << describeHolders(holders);
  EXPECT_EQ(holders[0].pid, line.child());
}

TEST(LineHolders, NothingForAPathThatIsNoCharacterDevice) {
  EXPECT_TRUE(lineHolders("/nonexistent/ttyS9").empty());
  EXPECT_TRUE(lineHolders("/proc").empty());
}

TEST(LineHolders, DescribedAndStoppedByUnitWhereThereIsOne) {
  const std::vector<LineHolder> holders = {{812, "agetty", "serial-getty@ttyS0.service"},
                                           {99, "cat", ""}};
  EXPECT_EQ(describeHolders(holders), "812 (agetty, serial-getty@ttyS0.service), 99 (cat)");
  EXPECT_EQ(howToStop(holders), "sudo systemctl stop serial-getty@ttyS0.service; kill 99");
}

struct WordingCase {
  const char *name;
  std::vector<LineHolder> holders;
  const char *who;   // describeHoldersAndReaders
  const char *stop;  // "Stop " + itOrThem + " (" + howToStop + ")"
};

// The busy message's words: which holder reads, a verb and a pronoun that
// agree with how many there are, and stop commands that stay one command
// each whatever the unit's name holds.
TEST(LineHolders, SaidInWordsThatAgreeAndStoppedByCommandsThatStayCommands) {
  const LineHolder reader{99, "cat", "", true};
  const LineHolder holder{7, "sleep", "", false};
  const LineHolder getty{812, "agetty", "serial-getty@ttyS0.service", true};
  const WordingCase cases[] = {
      {"one reader", {reader}, "99 (cat) reads it", "Stop it (kill 99)"},
      {"one holder", {holder}, "7 (sleep) has it open", "Stop it (kill 7)"},
      {"two readers",
       {reader, getty},
       "99 (cat), 812 (agetty, serial-getty@ttyS0.service) read it",
       "Stop them (kill 99; sudo systemctl stop serial-getty@ttyS0.service)"},
      {"two holders",
       {holder, {8, "sleep", "", false}},
       "7 (sleep), 8 (sleep) have it open",
       "Stop them (kill 7; kill 8)"},
      {"a reader and a holder",
       {holder, reader},
       "99 (cat) reads it and 7 (sleep) has it open",
       "Stop them (kill 7; kill 99)"},
      {"a unit with a second command",
       {{5, "sh", "x;reboot.service", false}},
       "5 (sh, x;reboot.service) has it open",
       "Stop it (sudo systemctl stop 'x;reboot.service')"},
      {"a unit with a quote and a substitution",
       {{5, "sh", "it's$(id).service", false}},
       "5 (sh, it's$(id).service) has it open",
       "Stop it (sudo systemctl stop 'it'\\''s$(id).service')"},
      {"an escaped unit name",
       {{5, "sh", "a\\x2db.service", false}},
       "5 (sh, a\\\\x2db.service) has it open",
       "Stop it (sudo systemctl stop 'a\\x2db.service')"},
  };
  for (const WordingCase &c : cases) {
    EXPECT_EQ(describeHoldersAndReaders(c.holders), c.who) << c.name;
    EXPECT_EQ(std::string("Stop ") + itOrThem(c.holders) + " (" + howToStop(c.holders) + ")",
              c.stop)
        << c.name;
  }
}

}  // namespace
}  // namespace mscmouse
