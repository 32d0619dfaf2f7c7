// SPDX-License-Identifier: MIT
// The lines a stop puts back, on real pseudo-terminals: every open line put
// back by a signal handler, a closed line's number left alone, and one line
// more than the table holds refused.
#include "stop_put_back.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "found_pty.hpp"
#include "serial_line.hpp"

namespace mscmouse {
namespace {

using namespace test_pty;  // NOLINT: the helpers of found_pty.hpp

// A child sets two lines up and gets SIGTERM, whose handler does only what
// the program's stop does: put every line back and end.
TEST(StopPutBack, AStopSignalPutsBackEveryOpenLine) {
  Pty first;
  Pty second;
  Child child([&](const Child::Ready &ready) {
    watchLinesForStop();
    SerialLine a(first.path());
    SerialLine b(second.path());
    const bool up = a.open() && a.setUp("8N2 1200", RefusedModemLines::NotUp) && b.open() &&
                    b.setUp("8N2 1200", RefusedModemLines::NotUp);
    struct sigaction action {};
    action.sa_handler = [](int) {
      putBackAllForStop();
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

// A hung-up line, once closed, is out of the table: a stop must not touch
// its descriptor number, which now belongs to another file.
TEST(StopPutBack, AClosedHungUpLinesNumberIsLeftAlone) {
  watchLinesForStop();
  Pty gone;
  SerialLine line(gone.path());
  ASSERT_TRUE(line.open()) << line.message();
  ASSERT_TRUE(line.setUp("8N2 1200", RefusedModemLines::NotUp)) << line.message();
  const int number = line.fd();
  gone.hangUp();
  std::uint8_t buffer[16];
  ASSERT_EQ(line.read(buffer, sizeof buffer).kind, ReadResult::Kind::HungUp);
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
  putBackAllForStop();
  EXPECT_EQ(describe(other.now()), describe(raw))
      << "a stop after the hung-up line was closed changed the file now at its number";
  ::close(number);
}

// The table is fixed; one line past it is refused and said, and a closed
// line's slot serves again.
TEST(StopPutBack, OneLineMoreThanTheTableHoldsIsRefused) {
  watchLinesForStop();
  std::vector<std::unique_ptr<Pty>> ptys;
  std::vector<std::unique_ptr<SerialLine>> lines;
  for (int i = 0; i <= kStopPutBackLines; ++i) {
    ptys.push_back(std::make_unique<Pty>());
    lines.push_back(std::make_unique<SerialLine>(ptys.back()->path()));
  }
  for (int i = 0; i < kStopPutBackLines; ++i)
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
