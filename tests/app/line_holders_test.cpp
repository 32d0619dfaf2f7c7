// Other openers of a line, found through /proc on a real pseudo-terminal
// held by a child process.
#include "line_holders.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace mscmouse {
namespace {

// A child that opens the slave of a new pty and waits, until destroyed.
class HeldPty {
 public:
  HeldPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    path_ = ::ptsname(master_);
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
  EXPECT_EQ(holders[0].command, "app_unit_test");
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

}  // namespace
}  // namespace mscmouse
