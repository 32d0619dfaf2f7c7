// SPDX-License-Identifier: MIT
// The line machine over a real pty with a host that records what it is told:
// up and watched, not up said once a reason, a hang-up lost and retried,
// and the chunks handed over as read.
#include "line_device.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recording_host.hpp"

namespace mscmouse {
namespace {

// A pty master; its slave is the mouse's line, reached through a symlink.
struct Pty {
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    path = ::ptsname(master);
  }
  ~Pty() { close(); }
  void close() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  int master = -1;
  std::string path;
};

const LinePolicy kPolicy{
    RefusedModemLines::NotUp, Audience::Program, HolderNaming::AtOpen, 2, 64, false};

TEST(LineDevice, BringsTheLineUpReadsItAndRetriesAfterAHangUp) {
  char folder[] = "/tmp/msc-line-device-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string link = std::string(folder) + "/ttyMouse";
  RecordingHost host;
  std::vector<PointerEvent> events;
  LineDevice device(link, 1200, kPolicy, host,
                    [&events](const PointerEvent &event) { events.push_back(event); });

  device.on();
  EXPECT_EQ(host.take(), (std::vector<std::string>{"not up: missing", "retry later"}));
  EXPECT_TRUE(device.retry());
  EXPECT_EQ(host.take(), (std::vector<std::string>{"not up: missing (again)"}));

  auto pty = std::make_unique<Pty>();
  ASSERT_EQ(::symlink(pty->path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(device.retry());
  EXPECT_EQ(host.take(), (std::vector<std::string>{"watch", "up"}));
  EXPECT_TRUE(device.isUp());

  // 200 bytes: the policy's two reads of 64 take 128 of them in a wake-up.
  std::vector<std::uint8_t> packets;
  for (int i = 0; i < 40; ++i) packets.insert(packets.end(), {0x87, 1, 0, 0, 0});
  ASSERT_EQ(::write(pty->master, packets.data(), packets.size()), 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  device.read();
  EXPECT_EQ(host.take(), (std::vector<std::string>{"received 64", "received 64"}));
  device.read();
  device.read();
  EXPECT_EQ(host.take(), (std::vector<std::string>{"received 64", "received 8"}));
  EXPECT_EQ(events.size(), 40u);

  pty->close();
  device.read();
  EXPECT_EQ(host.take(),
            (std::vector<std::string>{"unwatch", "lost: lost " + link + ": end of file (hung up)",
                                      "retry later"}));
  pty = std::make_unique<Pty>();
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(pty->path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(device.retry());
  EXPECT_EQ(host.take(), (std::vector<std::string>{"watch", "up again"}));
  EXPECT_TRUE(device.off());
  EXPECT_EQ(host.take(), (std::vector<std::string>{"unwatch"}));
  EXPECT_FALSE(device.retry()) << "an off device is not retried";
  ::unlink(link.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace mscmouse
