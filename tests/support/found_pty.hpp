// SPDX-License-Identifier: MIT
// Real pseudo-terminals for the tests of a line's put-back: a pty left in a
// state no set-up would make, the checks of how it was left, and a child
// process that holds lines until it is signalled.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

namespace mscmouse::test_pty {

// A pty pair whose slave is left in a state no set-up would make: cooked,
// echoing, 7E1 at 9600 with VMIN 4, so that a put-back that misses any part
// shows.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0) << std::strerror(errno);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    path_ = ::ptsname(master_);
    // A slave stays usable only while one of its ends is open; this one
    // also lets the test read the slave's termios at any time.
    watcher_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(watcher_, 0) << path_ << ": " << std::strerror(errno);
    termios found{};
    EXPECT_EQ(::tcgetattr(watcher_, &found), 0);
    found.c_lflag |= ICANON | ECHO | ISIG;
    found.c_iflag |= ICRNL;
    found.c_cflag = (found.c_cflag & ~(CSIZE | CSTOPB | PARODD)) | CS7 | PARENB;
    found.c_cc[VMIN] = 4;
    ::cfsetispeed(&found, B9600);
    ::cfsetospeed(&found, B9600);
    EXPECT_EQ(::tcsetattr(watcher_, TCSANOW, &found), 0);
    EXPECT_EQ(::tcgetattr(watcher_, &found_), 0);
  }
  ~Pty() {
    closeMaster();
    if (watcher_ >= 0) ::close(watcher_);
  }
  const std::string &path() const { return path_; }
  int master() const { return master_; }
  const termios &found() const { return found_; }
  termios now() const {
    termios line{};
    EXPECT_EQ(::tcgetattr(watcher_, &line), 0) << path_;
    return line;
  }
  // The far end goes away: the slave hangs up.
  void hangUp() {
    closeMaster();
    ::close(watcher_);
    watcher_ = -1;
  }

 private:
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  int master_ = -1;
  int watcher_ = -1;
  std::string path_;
  termios found_{};
};

// Every field a set-up changes, so a difference reads without a debugger.
inline std::string describe(const termios &line) {
  std::ostringstream text;
  text << std::hex << "iflag " << line.c_iflag << " oflag " << line.c_oflag << " cflag "
       << line.c_cflag << " lflag " << line.c_lflag << std::dec << " ispeed "
       << ::cfgetispeed(&line) << " ospeed " << ::cfgetospeed(&line) << " VMIN "
       << int(line.c_cc[VMIN]) << " VTIME " << int(line.c_cc[VTIME]);
  return text.str();
}

inline void expectPutBack(const Pty &pty, const char *when) {
  EXPECT_EQ(describe(pty.now()), describe(pty.found()))
      << pty.path() << " not put back as found " << when;
}

inline void expectSetUpAt1200(const Pty &pty) {
  const termios line = pty.now();
  EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB)) << describe(line);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u) << describe(line);
  EXPECT_EQ(::cfgetispeed(&line), speed_t(B1200)) << describe(line);
}

// A child process that runs body, which calls ready(true) once it has set
// up what it holds and then waits to be signalled. Killed at the end if it
// is still there.
class Child {
 public:
  using Ready = std::function<void(bool)>;
  explicit Child(const std::function<void(const Ready &)> &body) {
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe[0]);
      body([&](bool ok) {
        const char byte = ok ? 1 : 0;
        [[maybe_unused]] const ssize_t n = ::write(pipe[1], &byte, 1);
      });
      for (;;) ::pause();
    }
    ::close(pipe[1]);
    char byte = 0;
    ready_ = ::read(pipe[0], &byte, 1) == 1 && byte == 1;
    ::close(pipe[0]);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // The wait status once it has ended on signal.
  int end(int signal) {
    int status = -1;
    if (::kill(pid_, signal) == 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace mscmouse::test_pty
