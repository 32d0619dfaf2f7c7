// Compiled as C++ with -pedantic: the same header must serve a C++ host.
#include "mscdriver.h"

int headerCheckCxx() {
  DeviceRecord device{};
  PortRecord port{-1, nullptr, "8N1", nullptr};
  device.port = &port;
  int (*config)(DeviceRecord *, EventSink) = mscConfig;
  return device.port->handle + (config == nullptr ? 0 : static_cast<int>(sizeof(PointerEvent)));
}
