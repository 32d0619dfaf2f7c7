// SPDX-License-Identifier: MIT
// The sockets a stop cuts: registered only while their owner lives, cut by
// the backstop after a stop signal, left alone once let go, a full table
// said; and an X output that fails to be made leaves no registration behind.
#include "stop_request.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

struct CutCase {
  const char *name;
  bool letGoFirst;  // the registration ends before the stop
  bool cut;         // the peer then sees the socket shut down
};

// A child registers one end of a socket pair, maybe lets it go, and takes
// a stop signal while its clean-up hangs; the backstop ends it. The parent
// keeps its own copy of that end, so only a shutdown, not the child's end,
// makes the peer read end of file.
TEST(SocketsToCut, TheBackstopCutsWhatIsRegisteredAndNothingElse) {
  const CutCase cases[] = {{"registered", false, true}, {"let go", true, false}};
  for (const CutCase &c : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const StopSignals signals;
      SocketCut cut = stopView().cutAtStop(pair[0]);
      if (c.letGoFirst) cut.reset();
      ::raise(SIGTERM);
      for (;;) ::pause();  // a clean-up that hangs
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child) << c.name;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.name << ": the backstop should end the child with 0, status " << status;
    pollfd peer = {pair[1], POLLIN, 0};
    const bool shutDown = ::poll(&peer, 1, 0) == 1 && (peer.revents & POLLIN) != 0;
    EXPECT_EQ(shutDown, c.cut) << c.name;
    ::close(pair[0]);
    ::close(pair[1]);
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

// Each failed attempt under --reconnect once left its socket's number in
// the table; the table filled, and a stop could cut whatever file had the
// number by then.
TEST(SocketsToCut, AnXOutputThatCannotBeMadeLeavesNoSocketToCut) {
  XvfbWithoutXTest server;
  if (server.display().empty()) {
    const char *required = std::getenv("MSC_REQUIRE_FIXTURES");
    if (required != nullptr && std::string(required) == "1")
      FAIL() << "Xvfb could not be started, and MSC_REQUIRE_FIXTURES=1 needs it";
    GTEST_SKIP() << "Xvfb could not be started (install the xvfb package)";
  }
  OutputSettings settings;
  settings.name = "x11";
  settings.display = server.display();
  for (int attempt = 1; attempt <= kSocketsAStopCuts + 2; ++attempt) {
    try {
      makeOutput(settings, stopView());
      ADD_FAILURE() << "attempt " << attempt << ": an X output without XTest was made";
    } catch (const OutputError &e) {
      EXPECT_NE(std::string(e.what()).find("has no XTest extension"), std::string::npos)
          << "attempt " << attempt << ": " << e.what();
    }
  }
  EXPECT_NO_THROW(fillTheTable({20, 21, 22, 23})) << "failed attempts left sockets in the table";
}

}  // namespace
}  // namespace mscmouse
