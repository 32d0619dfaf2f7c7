// SPDX-License-Identifier: MIT
// The button table against the header bytes a Mouse Systems mouse sends.
#include "mouse_buttons.hpp"

#include <gtest/gtest.h>

namespace mscmouse {
namespace {

// Every header byte, with the driver's mask and the names of the buttons
// held: a bit of the header is 0 while its button is pressed.
const struct {
  std::uint8_t header;
  std::uint32_t mask;
  const char *names;
} kHeaders[] = {
    {0x87, 0, "none"},         {0x83, 1, "left"},
    {0x85, 4, "middle"},       {0x86, 2, "right"},
    {0x81, 5, "left middle"},  {0x82, 3, "left right"},
    {0x84, 6, "middle right"}, {0x80, 7, "left middle right"},
};

TEST(MouseButtons, HeaderBytesGiveTheDriversMaskAndBack) {
  for (const auto &c : kHeaders) {
    EXPECT_EQ(buttonsOfHeader(c.header), c.mask) << "header 0x" << std::hex << +c.header;
    EXPECT_EQ(headerOfButtons(c.mask), c.header) << "mask " << c.mask;
    EXPECT_EQ(buttonNames(c.mask), c.names) << "mask " << c.mask;
  }
}

TEST(MouseButtons, OnlyEightBytesAreHeaders) {
  int headers = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const bool expected = byte >= 0x80 && byte <= 0x87;
    EXPECT_EQ(isPacketHeader(static_cast<std::uint8_t>(byte)), expected) << "byte " << byte;
    headers += isPacketHeader(static_cast<std::uint8_t>(byte)) ? 1 : 0;
  }
  EXPECT_EQ(headers, 8);
}

TEST(MouseButtons, ListedLeftToRight) {
  ASSERT_EQ(std::size(kMouseButtons), 3u);
  EXPECT_STREQ(kMouseButtons[0].name, "left");
  EXPECT_STREQ(kMouseButtons[1].name, "middle");
  EXPECT_STREQ(kMouseButtons[2].name, "right");
}

}  // namespace
}  // namespace mscmouse
