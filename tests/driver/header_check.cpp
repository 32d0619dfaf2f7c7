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

int headerCheckCxx();

int headerCheckCxx() {
  DeviceRecord device{};
  PortRecord port{-1, nullptr, "8N1", nullptr};
  device.port = &port;
  int (*config)(DeviceRecord *, EventSink) = mscConfig;
  return device.port->handle + (config == nullptr ? 0 : static_cast<int>(sizeof(PointerEvent)));
}
