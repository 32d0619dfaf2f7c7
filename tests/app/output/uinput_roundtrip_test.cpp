// SPDX-License-Identifier: MIT
// Creates the real virtual mouse through /dev/uinput and reads its events
// back from the kernel's event node, as libinput would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "uinput_output.hpp"
#include "uinput_translation.hpp"

namespace mscmouse {
namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

class UinputRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev/uinput", F_OK) != 0) {
      GTEST_SKIP() << "/dev/uinput does not exist on this machine (no uinput module, or a "
                      "container without the device): cannot create a virtual mouse here";
    }
    if (::access("/dev/uinput", W_OK) != 0) {
      GTEST_SKIP() << "/dev/uinput is not writable by this user: " << std::strerror(errno);
    }
    output_ = std::make_unique<UinputOutput>();
    const std::string node = output_->devnode();
    ASSERT_FALSE(node.empty()) << "the kernel reported no event node for the virtual mouse";
    // udev may still be settling the node's permissions; retry until it opens.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while ((fd_ = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
           std::chrono::steady_clock::now() < deadline) {
      ::poll(nullptr, 0, 20);
    }
    if (fd_ < 0 && errno == ENOENT) {
      GTEST_SKIP() << "the kernel made " << node << " but it does not appear in this /dev (a "
                   << "container with /dev/uinput but without devtmpfs?)";
    }
    ASSERT_GE(fd_, 0) << "cannot open " << node << ": " << std::strerror(errno);
    ASSERT_EQ(libevdev_new_from_fd(fd_, &reader_), 0) << "libevdev cannot read " << node;
    // Keep the test's clicks and drags away from a desktop running here.
    ASSERT_EQ(libevdev_grab(reader_, LIBEVDEV_GRAB), 0) << "cannot grab " << node;
  }

  void TearDown() override {
    libevdev_free(reader_);
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads events up to and including the next SYN_REPORT.
  std::vector<InputEvent> readFrame() {
    std::vector<InputEvent> frame;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      input_event event{};
      const int rc = libevdev_next_event(reader_, LIBEVDEV_READ_FLAG_NORMAL, &event);
      if (rc == -EAGAIN) {
        pollfd ready{fd_, POLLIN, 0};
        ::poll(&ready, 1, 100);
        continue;
      }
      if (rc != LIBEVDEV_READ_STATUS_SUCCESS) {
        ADD_FAILURE() << "reading the event node failed: " << std::strerror(-rc);
        return frame;
      }
      frame.push_back({event.type, event.code, event.value});
      if (event.type == EV_SYN && event.code == SYN_REPORT) return frame;
    }
    ADD_FAILURE() << "no SYN_REPORT within 10 s; read so far: " << frame.size() << " events";
    return frame;
  }

  std::unique_ptr<UinputOutput> output_;
  int fd_ = -1;
  libevdev *reader_ = nullptr;
};

TEST_F(UinputRoundTrip, LooksLikeAnOrdinaryMouse) {
  EXPECT_STREQ(libevdev_get_name(reader_), kUinputDeviceName);
  EXPECT_TRUE(libevdev_has_property(reader_, INPUT_PROP_POINTER));
  for (unsigned int code : {REL_X, REL_Y})
    EXPECT_TRUE(libevdev_has_event_code(reader_, EV_REL, code));
  for (unsigned int code : {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT}) {
    EXPECT_TRUE(libevdev_has_event_code(reader_, EV_KEY, code)) << "key code " << code;
  }
}

// What a reader of the event node gets, written out: the kernel passes on
// only what it accepts, so these are not the translation's own output.
constexpr InputEvent kSyn = {EV_SYN, SYN_REPORT, 0};

TEST_F(UinputRoundTrip, PacketsArriveAsFrames) {
  const struct {
    MouseEvent packet;
    std::vector<InputEvent> frame;
  } cases[] = {
      {{8, 5, 0, 0}, {{EV_REL, REL_X, 8}, {EV_REL, REL_Y, 5}, kSyn}},
      {{-3, 0, 1, 0}, {{EV_REL, REL_X, -3}, {EV_KEY, BTN_LEFT, 1}, kSyn}},
      {{2, -2, 1, 0}, {{EV_REL, REL_X, 2}, {EV_REL, REL_Y, -2}, kSyn}},
      {{0, 0, 4, 0}, {{EV_KEY, BTN_LEFT, 0}, {EV_KEY, BTN_MIDDLE, 1}, kSyn}},
      {{0, 0, 0, 0}, {{EV_KEY, BTN_MIDDLE, 0}, kSyn}},
  };
  for (const auto &c : cases) {
    output_->deliver(c.packet);
    EXPECT_EQ(readFrame(), c.frame)
        << "packet dx " << c.packet.dx << " dy " << c.packet.dy << " buttons " << c.packet.buttons;
  }
}

// The program calls releaseAll on every way out, before the device is
// destroyed (after that its node can no longer be read).
TEST_F(UinputRoundTrip, ReleaseAllLetsGoOfHeldButtons) {
  output_->deliver({0, 0, 1 | 2, 0});
  readFrame();
  output_->releaseAll();
  EXPECT_EQ(readFrame(),
            (std::vector<InputEvent>{{EV_KEY, BTN_LEFT, 0}, {EV_KEY, BTN_RIGHT, 0}, kSyn}));
  // Nothing is held now, so the next press is a change again.
  output_->deliver({0, 0, 1, 0});
  EXPECT_EQ(readFrame(), (std::vector<InputEvent>{{EV_KEY, BTN_LEFT, 1}, kSyn}));
}

}  // namespace
}  // namespace mscmouse
