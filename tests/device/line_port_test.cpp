// SPDX-License-Identifier: MIT
// The driver's port over a real pseudo-terminal: a settings text the driver
// would cut short is refused before the driver sees it; one that fits
// reaches the line whole.
#include "line_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "driver_binding.hpp"

namespace mscmouse {
namespace {

// "8N2 1200" and then x up to size bytes: too odd for the line to take, so
// its refusal quotes the text as the line got it.
std::string settingsOfSize(std::size_t size) {
  std::string text = "8N2 1200";
  text.resize(size, 'x');
  return text;
}

TEST(LinePort, ASettingsTextTheDriverWouldCutIsRefusedBeforeItGetsThere) {
  for (const std::size_t size : {128u, 300u}) {
    try {
      LinePort port("/dev/ttyS9", settingsOfSize(size), RefusedModemLines::NotUp,
                    Audience::Program);
      ADD_FAILURE() << size << " bytes: the port took a text the driver would cut";
    } catch (const std::length_error &e) {
      EXPECT_EQ(std::string(e.what()), "cannot set up /dev/ttyS9: its settings text is " +
                                           std::to_string(size) +
                                           " bytes long and the driver takes at most 127, so it "
                                           "would cut it short. Give a shorter one.");
    }
  }
}

TEST(LinePort, ASettingsTextThatFitsReachesTheLineWhole) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string path = ::ptsname(master);
  const std::string text = settingsOfSize(127);
  LinePort port(path, text, RefusedModemLines::NotUp, Audience::Program);
  DriverBinding device(port.record(), [](const PointerEvent &) {});
  ASSERT_TRUE(device.configure()) << port.failure();
  device.enable();
  EXPECT_NE(port.failure().find("with \"" + text + "\""), std::string::npos) << port.failure();
  device.disable();
  ::close(master);
}

}  // namespace
}  // namespace mscmouse
