// SPDX-License-Identifier: MIT
// What a refused DTR and RTS mean, the one policy where the hosts differ
// about it: run with tests/support/line_faults.c preloaded, which makes
// raising them fail with EIO on the path it is given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "line_device.hpp"
#include "recording_host.hpp"

namespace mscmouse {
namespace {

TEST(RefusedModemLines, MeanWhatTheHostsPolicySays) {
  if (getenv("LD_PRELOAD") == nullptr) GTEST_SKIP() << "run by ctest, with the line faults";
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string path = ::ptsname(master);
  ASSERT_EQ(::setenv("MSC_FAULT_REFUSE_MODEM_LINES", path.c_str(), 1), 0);
  const std::string refused = "warn: cannot raise DTR and RTS on " + path +
                              " (Input/output error); a mouse powered from them will stay dark.";
  const struct {
    const char *name;
    RefusedModemLines policy;
    std::vector<std::string> said;
  } cases[] = {
      {"the module: not up, tried again",
       RefusedModemLines::NotUp,
       {"not up: refused-settings", "retry later"}},
      {"the program: said, and read on", RefusedModemLines::ReadOn, {refused, "watch", "up"}},
      {"ignored", RefusedModemLines::Ignored, {"watch", "up"}},
  };
  for (const auto &c : cases) {
    RecordingHost host;
    const LinePolicy policy{c.policy, Audience::Program, HolderNaming::AtOpen, 1, 64, false};
    LineDevice device(path, 1200, policy, host, [](const PointerEvent &) {});
    device.on();
    EXPECT_EQ(host.take(), c.said) << c.name;
    device.off();
  }
  ::close(master);
}

}  // namespace
}  // namespace mscmouse
