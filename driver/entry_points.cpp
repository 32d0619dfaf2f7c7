// SPDX-License-Identifier: MIT
// The driver's faces towards the host. Only mscConfig is exported; the host
// reaches the others through the function pointers it installs.
#include <cstring>

#include "byte_ring.hpp"
#include "driver_export.hpp"
#include "mscdriver.h"
#include "packet_decoder.hpp"

namespace {

int mscEnable(DeviceRecord *device);
int mscDisable(DeviceRecord *device);
int mscControl(DeviceRecord *device, ...);

bool isOpen(const PortRecord &port) { return port.handle != -1; }

int mscEnable(DeviceRecord *device) {
  PortRecord *port = device->port;
  if (!isOpen(*port) && (port->deviceRef == nullptr || port->ops->open(port) != 0)) {
    ErrorF("MSC: Failed to open MSC device. \n");
    return 1;
  }
  char settings[MSC_SETTINGS_CAPACITY];
  std::strncpy(settings, port->settings, sizeof settings - 1);
  settings[sizeof settings - 1] = '\0';
  // The framing is fixed; the host's text beyond its third character (the
  // baud rate, say) goes out unchanged. strncpy pads with NULs, so a shorter
  // text yields exactly "8N2".
  std::memcpy(settings, "8N2", 3);
  port->ops->control(port, MSC_REQUEST_SETTINGS, settings);
  port->ops->control(port, MSC_REQUEST_ENABLE, nullptr);
  return 0;
}

int mscDisable(DeviceRecord *device) {
  PortRecord *port = device->port;
  port->ops->control(port, MSC_REQUEST_DISABLE, nullptr);
  port->ops->close(port);
  return 0;
}

int mscControl(DeviceRecord *device, ...) {
  if (!isOpen(*device->port)) ErrorF("MSC: Control access on Unconfigured Device \n");
  return 1;
}

}  // namespace

extern "C" MSC_DRIVER_EXPORT int mscConfig(DeviceRecord *device, EventSink sink) {
  PortRecord *port = device->port;
  if (isOpen(*port)) port->ops->close(port);
  if (port->deviceRef == nullptr || port->ops->open(port) != 0) {
    ErrorF("MSC: Failed to Configure MSC device \n");
    return 1;
  }
  device->config = mscConfig;
  device->enable = mscEnable;
  device->disable = mscDisable;
  device->control = mscControl;
  device->processRawEvents = msc::processRawEvents;
  device->sink = sink;
  device->hostWordA = 0;
  device->hostWordB = 0;
  msc::ring::reset(*device->ring);
  port->ops->close(port);
  return 0;
}
