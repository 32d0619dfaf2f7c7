// SPDX-License-Identifier: MIT
// The serial line on real pseudo-terminals: put back exactly as found after
// close and after a hang-up, the watch a host installs told of each line;
// refused to a second opener, who is told who holds it.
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

#include "found_pty.hpp"

namespace mscmouse {
namespace {

using namespace test_pty;  // NOLINT: the helpers of found_pty.hpp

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

// A watch that only records what it is told, with room for so many lines.
class RecordingWatch final : public OpenLineWatch {
 public:
  explicit RecordingWatch(int room) : room_(room) {}
  int opened(int fd, const termios &saved, int) noexcept override {
    if (open_ == room_) return -1;
    ++open_;
    said_ += "opened " + std::to_string(fd) + (saved.c_lflag & ICANON ? " as found" : " changed");
    return next_++;
  }
  void closing(int token) noexcept override {
    --open_;
    said_ += "; closing " + std::to_string(token);
  }
  int capacity() const noexcept override { return room_; }
  const std::string &said() const { return said_; }

 private:
  int room_;
  int open_ = 0;
  int next_ = 0;
  std::string said_;
};

// Restores the watch before it, whatever the test did.
struct Watching {
  explicit Watching(OpenLineWatch *watch) : before(watchOpenLines(watch)) {}
  ~Watching() { watchOpenLines(before); }
  OpenLineWatch *before;
};

// The watch hears of the line before anything changed on it (the pty is
// found cooked), and again once it is put back, by the token it gave.
TEST(SerialLine, AnInstalledWatchIsToldOfEachLineAtOpenAndAtClose) {
  RecordingWatch watch(8);
  const Watching installed(&watch);
  Pty pty;
  SerialLine line(pty.path());
  ASSERT_TRUE(line.open()) << line.message();
  ASSERT_TRUE(line.setUp("8N2 1200", RefusedModemLines::NotUp)) << line.message();
  const int fd = line.fd();
  line.close();
  EXPECT_EQ(watch.said(), "opened " + std::to_string(fd) + " as found; closing 0");
}

// A watch without room refuses the line, which is said, and left as found;
// a closed line's room serves again.
TEST(SerialLine, AWatchWithoutRoomRefusesOneLineMore) {
  RecordingWatch watch(2);
  const Watching installed(&watch);
  Pty first, second, third;
  SerialLine a(first.path()), b(second.path()), extra(third.path());
  ASSERT_TRUE(a.open() && b.open()) << a.message() << b.message();
  EXPECT_FALSE(extra.open());
  EXPECT_EQ(extra.fault(), LineFault::Other);
  EXPECT_EQ(extra.message(), "cannot open " + third.path() +
                                 ": this process already has 2 serial lines open, as many as a "
                                 "stop can put back. Close one first.");
  EXPECT_EQ(extra.fd(), -1);
  expectPutBack(third, "after the refusal");
  a.close();
  EXPECT_TRUE(extra.open()) << extra.message();
}

// Without a watch (the X server's module installs none) a process opens as
// many lines as it has mice.
TEST(SerialLine, WithoutAWatchTwelveLinesOpenAtOnce) {
  const Watching none(nullptr);
  std::vector<std::unique_ptr<Pty>> ptys;
  std::vector<std::unique_ptr<SerialLine>> lines;
  for (int i = 0; i < 12; ++i) {
    ptys.push_back(std::make_unique<Pty>());
    lines.push_back(std::make_unique<SerialLine>(ptys.back()->path()));
    ASSERT_TRUE(lines.back()->open()) << i << ": " << lines.back()->message();
  }
  for (auto &line : lines) line->close();
  for (const auto &pty : ptys) expectPutBack(*pty, "after twelve closes");
}

// After the far end has gone, a read says so and names the line; close then
// lets it go for good, telling the watch, which must not touch the
// descriptor number once it belongs to another file.
TEST(SerialLine, AHangUpIsReadAsSuchAndTheLineIsLetGo) {
  RecordingWatch watch(8);
  const Watching installed(&watch);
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
  line.close();
  EXPECT_EQ(line.fd(), -1);
  EXPECT_EQ(watch.said(), "opened " + std::to_string(number) + " as found; closing 0");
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

}  // namespace
}  // namespace mscmouse
