// SPDX-License-Identifier: MIT
// The sockets a stop cuts: registered only while their owner lives, cut by
// the backstop after a stop signal, left alone once let go, a full table
// said; and an X output that fails to be made leaves no registration behind.
#include "stop_request.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "failure.hpp"
#include "output.hpp"
#include "output_table.hpp"

namespace mscmouse {
namespace {

// The table holds this many; the fifth is refused.
constexpr int kSocketsAStopCuts = 4;

std::vector<SocketCut> fillTheTable(const std::vector<int> &fds) {
  std::vector<SocketCut> cuts;
  for (int fd : fds) cuts.push_back(stopView().cutAtStop(fd));
  return cuts;
}

TEST(SocketsToCut, OneMoreThanTheTableHoldsIsRefusedAndALetGoPlaceServesAgain) {
  std::vector<SocketCut> cuts = fillTheTable({10, 11, 12, 13});
  try {
    stopView().cutAtStop(14);
    ADD_FAILURE() << "a fifth socket was taken silently";
  } catch (const Failure &e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot watch descriptor 14 for a stop: all 4 places are taken, which is a fault "
              "in mscmouse; please report it.");
  }
  cuts[2].reset();
  EXPECT_NO_THROW(cuts[2] = stopView().cutAtStop(14));
}

// A child hands one end of a socket pair to registerIt, keeps what that
// returns and takes a stop signal while its clean-up hangs; the backstop
// ends it. The parent
// keeps its own copy of that end, so only a shutdown, not the child's end,
// makes the peer read end of file. True when the peer saw that shutdown.
bool cutByAStop(const char *name, const std::function<SocketCut(int end)> &registerIt) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    ADD_FAILURE() << name << ": socketpair: " << std::strerror(errno);
    return false;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const StopSignals signals;
    const SocketCut held = registerIt(pair[0]);
    ::raise(SIGTERM);
    for (;;) ::pause();  // a clean-up that hangs
  }
  int status = -1;
  EXPECT_EQ(::waitpid(child, &status, 0), child) << name;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << name << ": the backstop should end the child with 0, status " << status;
  pollfd peer = {pair[1], POLLIN, 0};
  const bool shutDown = ::poll(&peer, 1, 0) == 1 && (peer.revents & POLLIN) != 0;
  ::close(pair[0]);
  ::close(pair[1]);
  return shutDown;
}

struct CutCase {
  const char *name;
  bool letGoFirst;  // the registration ends before the stop
  bool cut;         // the peer then sees the socket shut down
};

TEST(SocketsToCut, TheBackstopCutsWhatIsRegisteredAndNothingElse) {
  const CutCase cases[] = {{"registered", false, true}, {"let go", true, false}};
  for (const CutCase &c : cases) {
    const bool cut = cutByAStop(c.name, [&c](int end) {
      SocketCut held = stopView().cutAtStop(end);
      if (c.letGoFirst) held.reset();
      return held;
    });
    EXPECT_EQ(cut, c.cut) << c.name;
  }
}

// An X server of the test's own, without the XTest extension.
class XvfbWithoutXTest {
 public:
  XvfbWithoutXTest() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      // -noreset: a server resetting after its last client left refuses
      // the next attempt.
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
               "-extension", "XTEST", static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    char byte = 0;
    while (::read(ready[0], &byte, 1) == 1 && byte != '\n') number += byte;
    ::close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbWithoutXTest() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string &display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// X outputs that fail to be made: their server has no XTest.
class FailedXOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server_.display().empty()) {
      const char *required = std::getenv("MSC_REQUIRE_FIXTURES");
      if (required != nullptr && std::string(required) == "1")
        FAIL() << "Xvfb could not be started, and MSC_REQUIRE_FIXTURES=1 needs it";
      GTEST_SKIP() << "Xvfb could not be started (install the xvfb package)";
    }
    settings_.name = "x11";
    settings_.display = server_.display();
  }

  XvfbWithoutXTest server_;
  OutputSettings settings_;
};

// Each failed attempt under --reconnect once left its socket's number in
// the table; the table filled, and a stop could cut whatever file had the
// number by then.
TEST_F(FailedXOutputs, LeaveNoSocketToCut) {
  for (int attempt = 1; attempt <= kSocketsAStopCuts + 2; ++attempt) {
    try {
      makeOutput(settings_, stopView());
      ADD_FAILURE() << "attempt " << attempt << ": an X output without XTest was made";
    } catch (const OutputError &e) {
      EXPECT_NE(std::string(e.what()).find("has no XTest extension"), std::string::npos)
          << "attempt " << attempt << ": " << e.what();
    }
  }
  EXPECT_NO_THROW(fillTheTable({20, 21, 22, 23})) << "failed attempts left sockets in the table";
}

// The fault itself: the number a failed X output's connection had goes to
// another socket, which a stop must then leave alone.
TEST_F(FailedXOutputs, LeaveTheSocketNowAtTheirNumberUncutByAStop) {
  const bool cut = cutByAStop("a failed X output", [this](int end) {
    // The connection takes the lowest free number and gives it back as the
    // output fails to be made.
    const int number = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    ::close(number);
    try {
      makeOutput(settings_, stopView());
    } catch (const OutputError &) {
    }
    ::dup2(end, number);
    return SocketCut();
  });
  EXPECT_FALSE(cut) << "a stop shut down a socket that only took a failed X output's number";
}

}  // namespace
}  // namespace mscmouse
