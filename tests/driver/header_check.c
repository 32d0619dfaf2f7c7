/* SPDX-License-Identifier: MIT */
/* Compiled as strict C99, gnu99 and C11: the public header must serve a C
 * host, with every type usable by its own name. */
#include "mscdriver.h"

static int sinkInC(DeviceRecord *device, PointerEvent *event) {
  (void)device;
  return event->kind;
}

int headerCheckC(void);

int headerCheckC(void) {
  ByteRing ring;
  PortOps ops = {0, 0, 0};
  PortRecord port = {-1, 0, "8N1", 0};
  DeviceRecord device;
  EventSink sink = sinkInC;
  port.ops = &ops;
  device.port = &port;
  device.ring = &ring;
  (void)sink;
  return MSC_RING_CAPACITY + MSC_EVENT_LENGTH + MSC_PACKET_SIZE + MSC_HEADER_MARK +
         MSC_REQUEST_ENABLE + MSCDRIVER_VERSION_MAJOR + (int)sizeof device;
}
