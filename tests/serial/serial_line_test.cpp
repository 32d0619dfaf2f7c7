// SPDX-License-Identifier: MIT
// The serial line on real pseudo-terminals: put back exactly as found after
// close, after a stop signal and after a hang-up; refused to a second
// opener, who is told who holds it; the stop path's table full.
#include "serial_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mscmouse {
namespace {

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
std::string describe(const termios &line) {
  std::ostringstream text;
  text << std::hex << "iflag " << line.c_iflag << " oflag " << line.c_oflag << " cflag "
       << line.c_cflag << " lflag " << line.c_lflag << std::dec << " ispeed "
       << ::cfgetispeed(&line) << " ospeed " << ::cfgetospeed(&line) << " VMIN "
       << int(line.c_cc[VMIN]) << " VTIME " << int(line.c_cc[VTIME]);
  return text.str();
}

void expectPutBack(const Pty &pty, const char *when) {
  EXPECT_EQ(describe(pty.now()), describe(pty.found()))
      << pty.path() << " not put back as found " << when;
}

void expectSetUpAt1200(const Pty &pty) {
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

TEST(SerialLine, SetsUpRawAt8N2AndPutsBackOnClose) {
  Pty pty;
  {
    SerialLine line(pty.path());
    ASSERT_TRUE(line.open()) << line.message();
    ASSERT_TRUE(line.setUp("8N2 1200", RefusedModemLines::NotUp)) << line.message();
    expectSetUpAt1200(pty);
    line.close();
    expectPutBack(pty, "after close");
    line.close();  // a second close does nothing
    EXPECT_EQ(line.fd(), -1);
  }
  expectPutBack(pty, "after the destructor");
}

TEST(SerialLine, TheDestructorPutsBackALineNeverClosed) {
  Pty pty;
  {
    SerialLine line(pty.path());
    ASSERT_TRUE(line.open()) << line.message();
    ASSERT_TRUE(line.applySettings("8N1 4800")) << line.message();
  }
  expectPutBack(pty, "after the destructor");
}

// A child sets two lines up and gets SIGTERM, whose handler does only what a
// program's stop path does: put every line back and end.
TEST(SerialLine, AStopSignalPutsBackEveryOpenLine) {
  Pty first;
  Pty second;
  Child child([&](const Child::Ready &ready) {
    SerialLine a(first.path());
    SerialLine b(second.path());
    const bool up = a.open() && a.setUp("8N2 1200", RefusedModemLines::NotUp) && b.open() &&
                    b.setUp("8N2 1200", RefusedModemLines::NotUp);
    struct sigaction action {};
    action.sa_handler = [](int) {
      SerialLine::putBackAllForStop();
      ::_exit(0);
    };
    ::sigaction(SIGTERM, &action, nullptr);
    ready(up);
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.ready()) << "the child could not set up both lines";
  expectSetUpAt1200(first);
  expectSetUpAt1200(second);
  const int status = child.end(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  expectPutBack(first, "after SIGTERM");
  expectPutBack(second, "after SIGTERM");
}

// After the far end has gone, a read says so and names the line; close then
// lets it go for good: the stop path must not touch the descriptor number
// once it belongs to another file.
TEST(SerialLine, AHangUpIsReadAsSuchAndTheLineIsLetGo) {
  Pty gone;
  SerialLine line(gone.path());
  ASSERT_TRUE(line.open()) << line.message();
  ASSERT_TRUE(line.setUp("8N2 1200", RefusedModemLines::NotUp)) << line.message();
  const int number = line.fd();
  gone.hangUp();
  std::uint8_t buffer[16];
  const ReadResult got = line.read(buffer, sizeof buffer);
  EXPECT_EQ(got.kind, ReadResult::Kind::HungUp);
  EXPECT_EQ(line.fault(), LineFault::HungUp);
  EXPECT_EQ(line.message(), "lost " + gone.path() + ": end of file (hung up)");
  // Made first, so that none of its own descriptors takes the number.
  Pty other;
  line.close();
  const int opened = ::open(other.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  if (opened != number) {
    ASSERT_EQ(::dup2(opened, number), number);
    ::close(opened);
  }
  termios raw = other.found();
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(number, TCSANOW, &raw), 0) << std::strerror(errno);
  SerialLine::putBackAllForStop();
  EXPECT_EQ(describe(other.now()), describe(raw))
      << "a stop after the hung-up line was closed changed the file now at its number";
  ::close(number);
}

struct HolderCase {
  const char *name;
  bool childReads;  // blocked in read on the line, or only holding it
  const char *says;
};

// A child holds the line through a SerialLine of its own; a second opener
// is refused, told who has it, whether it reads, and how to stop it.
TEST(SerialLine, ASecondOpenerIsRefusedWithTheHolderNamed) {
  const HolderCase cases[] = {{"reader", true, "reads it"}, {"holder", false, "has it open"}};
  for (const HolderCase &c : cases) {
    Pty pty;
    Child child([&](const Child::Ready &ready) {
      SerialLine held(pty.path());
      ready(held.open());
      if (c.childReads) {
        ::fcntl(held.fd(), F_SETFL, 0);
        std::uint8_t buffer[1];
        for (;;) [[maybe_unused]] const ssize_t got = ::read(held.fd(), buffer, 1);
      }
      for (;;) ::pause();
    });
    ASSERT_TRUE(child.ready()) << c.name << ": the child could not open " << pty.path();
    // Until the child is in its read, /proc shows it elsewhere.
    for (int tries = 0; c.childReads && tries < 200; ++tries) {
      std::ifstream call("/proc/" + std::to_string(child.pid()) + "/syscall");
      std::string number;
      if (call >> number && number == std::to_string(SYS_read)) break;
      ::usleep(10'000);
    }

    SerialLine second(pty.path());
    const bool opened = second.open();
    const std::string pid = std::to_string(child.pid());
    child.end(SIGKILL);
    ASSERT_FALSE(opened) << c.name << ": a second opener got the line";
    EXPECT_EQ(second.fault(), LineFault::Busy) << c.name;
    EXPECT_EQ(second.message(), pty.path() + " is busy: " + pid + " (serial_unit_tes) " + c.says +
                                    ". Stop it (kill " + pid + ") and try again.")
        << c.name;
  }
}

struct OpenFaultCase {
  const char *path;
  LineFault fault;
  const char *says;
};

TEST(SerialLine, WhatCannotBeOpenedIsNamedWithItsFault) {
  const OpenFaultCase cases[] = {
      {"/nonexistent/ttyS9", LineFault::Missing,
       "cannot open /nonexistent/ttyS9: No such file or directory. Check the device name"},
      {"/dev/null", LineFault::NotATerminal, "/dev/null is not a serial device (not a terminal)"},
  };
  for (const OpenFaultCase &c : cases) {
    SerialLine line(c.path);
    EXPECT_FALSE(line.open()) << c.path;
    EXPECT_EQ(line.fault(), c.fault) << c.path << ": " << lineFaultName(line.fault());
    EXPECT_EQ(line.message().rfind(c.says, 0), 0u) << c.path << ": " << line.message();
    EXPECT_EQ(line.fd(), -1) << c.path;
  }
}

struct SettingsCase {
  const char *text;
  const char *says;
};

TEST(SerialLine, SettingsItCannotTakeAreRefusedAndTheLineIsLeftAsFound) {
  const SettingsCase cases[] = {
      {"9N2 1200", "with \"9N2 1200\": data bits must be 5 to 8, not '9'."},
      {"8N2 1234", "with \"8N2 1234\": 1234 is not a supported baud rate"},
      {"", "with \"\": it needs data bits, parity and stop bits"},
  };
  for (const SettingsCase &c : cases) {
    Pty pty;
    SerialLine line(pty.path());
    ASSERT_TRUE(line.open()) << line.message();
    EXPECT_FALSE(line.applySettings(c.text)) << c.text;
    EXPECT_EQ(line.fault(), LineFault::RefusedSettings) << c.text;
    const std::string start = "cannot set up " + pty.path() + " " + c.says;
    EXPECT_EQ(line.message().rfind(start, 0), 0u) << line.message();
    expectPutBack(pty, "after refused settings");
  }
}

// The stop path's table is fixed; one line past it is refused and said,
// and a closed line's slot serves again.
TEST(SerialLine, OneLineMoreThanTheStopPathHoldsIsRefused) {
  std::vector<std::unique_ptr<Pty>> ptys;
  std::vector<std::unique_ptr<SerialLine>> lines;
  for (int i = 0; i <= SerialLine::kMaxOpenLines; ++i) {
    ptys.push_back(std::make_unique<Pty>());
    lines.push_back(std::make_unique<SerialLine>(ptys.back()->path()));
  }
  for (int i = 0; i < SerialLine::kMaxOpenLines; ++i)
    ASSERT_TRUE(lines[i]->open()) << i << ": " << lines[i]->message();
  SerialLine &extra = *lines.back();
  EXPECT_FALSE(extra.open());
  EXPECT_EQ(extra.fault(), LineFault::Other);
  EXPECT_EQ(extra.message(), "cannot open " + ptys.back()->path() +
                                 ": this process already has 8 serial lines open, as many as a "
                                 "stop can put back. Close one first.");
  EXPECT_EQ(extra.fd(), -1);
  lines[0]->close();
  EXPECT_TRUE(extra.open()) << extra.message();
}

}  // namespace
}  // namespace mscmouse
