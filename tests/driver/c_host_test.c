/* SPDX-License-Identifier: MIT */
/* A display-server-like host written in C: it builds the records with a
 * port of its own, loads libmscdriver.so and checks what the driver does. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "mscdriver.h"

int ddxDebug = 0;

static char messages[1024];

void ErrorF(const char *format, ...) {
  size_t used = strlen(messages);
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(messages + used, sizeof messages - used, format, arguments);
  va_end(arguments);
}

typedef struct {
  PortRecord record; /* first, so the operations can cast back */
  char calls[512];
} TestPort;

static void logCall(PortRecord *port, const char *call) {
  TestPort *self = (TestPort *)port;
  strncat(self->calls, call, sizeof self->calls - strlen(self->calls) - 1);
  strncat(self->calls, ";", sizeof self->calls - strlen(self->calls) - 1);
}

static int portOpen(PortRecord *port) {
  logCall(port, "open");
  port->handle = 3;
  return 0;
}

static int portClose(PortRecord *port) {
  logCall(port, "close");
  port->handle = -1;
  return 0;
}

static int portControl(PortRecord *port, int request, void *argument) {
  char call[160];
  snprintf(call, sizeof call, "control %d %s", request, argument ? (const char *)argument : "-");
  logCall(port, call);
  return 0;
}

static PointerEvent received[4];
static int receivedCount = 0;

static int sink(DeviceRecord *device, PointerEvent *event) {
  (void)device;
  if (receivedCount < 4) received[receivedCount] = *event;
  ++receivedCount;
  return 0;
}

static int failures = 0;

static void check(int condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  static const PortOps ops = {portOpen, portClose, portControl};
  static ByteRing ring;
  TestPort port;
  DeviceRecord device;
  const unsigned char first[] = {0x87, 0x05};
  const unsigned char second[] = {0xFD, 0x03, 0xFE, 0x80, 0x01, 0x01, 0x01, 0x01, 0x00};

  memset(&port, 0, sizeof port);
  memset(&device, 0, sizeof device);
  port.record.handle = -1;
  port.record.deviceRef = "/dev/ttyS0";
  port.record.settings = "8N1 1200";
  port.record.ops = &ops;
  device.port = &port.record;
  device.ring = &ring;

  check(mscConfig(&device, sink) == 0, "mscConfig returns 0");
  check(device.enable != NULL && device.processRawEvents != NULL, "entry points installed");
  check(device.enable(&device) == 0, "enable returns 0");
  check(device.processRawEvents(&device, NULL, (int)sizeof first, first) == 0, "first chunk");
  check(receivedCount == 0, "half a packet yields nothing");
  check(device.processRawEvents(&device, NULL, (int)sizeof second, second) == 0, "second chunk");
  check(receivedCount == 2, "two packets delivered");
  check(received[0].kind == 1 && received[0].length == 52, "kind and length");
  check(received[0].dx == 8 && received[0].dy == 5 && received[0].buttons == 0, "first packet");
  check(received[1].dx == 2 && received[1].dy == -2 && received[1].buttons == 7,
        "0x80 header: all three buttons");
  check(ring.count == 1 && ring.readPtr[0] == 0x00, "the trailing byte stays pending");
  check(device.disable(&device) == 0, "disable returns 0");
  check(device.control(&device, 0) == 1, "control is refused");
  check(strcmp(messages, "MSC: Control access on Unconfigured Device \n") == 0,
        "control message after disable");
  check(
      strcmp(port.calls, "open;close;open;control 0 8N2 1200;control 6 -;control 2 -;close;") == 0,
      "port calls in order");

  if (failures != 0) {
    fprintf(stderr, "port calls: %s\nmessages: %s\n", port.calls, messages);
    return 1;
  }
  printf("C host: all checks passed\n");
  return 0;
}
