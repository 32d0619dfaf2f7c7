// SPDX-License-Identifier: MIT
// Compiled as C++17 with -pedantic: the same header must serve a C++ host,
// and its version macros must be the project's.
#include <string_view>

#include "mscdriver.h"

static_assert(std::string_view(MSCDRIVER_VERSION_STRING) == MSC_EXPECTED_VERSION,
              "MSCDRIVER_VERSION_STRING is the project's version");
static_assert(MSCDRIVER_VERSION_MAJOR == MSC_EXPECTED_MAJOR &&
                  MSCDRIVER_VERSION_MINOR == MSC_EXPECTED_MINOR &&
                  MSCDRIVER_VERSION_PATCH == MSC_EXPECTED_PATCH,
              "the numeric version macros are the project's version");

// Hosts and stored captures rely on these values; the program takes them
// from here rather than writing its own.
static_assert(MSC_PACKET_SIZE == 5, "a packet is five bytes");
static_assert(MSC_HEADER_MASK == 0xF8 && MSC_HEADER_MARK == 0x80, "headers are 0x80..0x87");
static_assert(MSC_HEADER_LEFT_RELEASED == 4 && MSC_HEADER_MIDDLE_RELEASED == 2 &&
                  MSC_HEADER_RIGHT_RELEASED == 1 && MSC_HEADER_BUTTON_BITS == 7,
              "header bit 2 is left, 1 middle, 0 right");
static_assert(MSC_BUTTON_LEFT == 1 && MSC_BUTTON_RIGHT == 2 && MSC_BUTTON_MIDDLE == 4,
              "the event's mask has right at 2 and middle at 4");
static_assert(MSC_REQUEST_SETTINGS == 0 && MSC_REQUEST_ENABLE == 6 && MSC_REQUEST_DISABLE == 2,
              "the port requests are 0, 6 and 2");

int headerCheckCxx();

int headerCheckCxx() {
  DeviceRecord device{};
  PortRecord port{-1, nullptr, "8N1", nullptr};
  device.port = &port;
  int (*config)(DeviceRecord *, EventSink) = mscConfig;
  return device.port->handle + (config == nullptr ? 0 : static_cast<int>(sizeof(PointerEvent)));
}
