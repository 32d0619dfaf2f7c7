/* SPDX-License-Identifier: MIT */
/* The public records' sizes and offsets as a C compiler lays them out: a
 * change here is a change of the library's ABI and needs a new soname. */
#include <stddef.h>
#include <stdio.h>

#include "mscdriver.h"

typedef struct {
  const char *name;
  size_t actual;
  size_t lp64;  /* 64-bit pointers: x86-64, arm64, ... */
  size_t ilp32; /* 32-bit pointers: i386, armhf, ... */
} LayoutCase;

#define FIELD(type, member, lp64, ilp32) \
  { #type "." #member, offsetof(type, member), lp64, ilp32 }
#define SIZE(type, lp64, ilp32) \
  { "sizeof " #type, sizeof(type), lp64, ilp32 }

static const LayoutCase cases[] = {
    SIZE(PortOps, 24, 12),
    FIELD(PortOps, open, 0, 0),
    FIELD(PortOps, close, 8, 4),
    FIELD(PortOps, control, 16, 8),
    SIZE(PortRecord, 32, 16),
    FIELD(PortRecord, handle, 0, 0),
    FIELD(PortRecord, deviceRef, 8, 4),
    FIELD(PortRecord, settings, 16, 8),
    FIELD(PortRecord, ops, 24, 12),
    SIZE(DeviceRecord, 80, 40),
    FIELD(DeviceRecord, hostWordA, 0, 0),
    FIELD(DeviceRecord, port, 8, 4),
    FIELD(DeviceRecord, ring, 16, 8),
    FIELD(DeviceRecord, hostWordB, 24, 12),
    FIELD(DeviceRecord, config, 32, 16),
    FIELD(DeviceRecord, enable, 40, 20),
    FIELD(DeviceRecord, disable, 48, 24),
    FIELD(DeviceRecord, control, 56, 28),
    FIELD(DeviceRecord, processRawEvents, 64, 32),
    FIELD(DeviceRecord, sink, 72, 36),
    SIZE(ByteRing, 8216, 8204),
    FIELD(ByteRing, readPtr, 0, 0),
    FIELD(ByteRing, writePtr, 8, 4),
    FIELD(ByteRing, count, 16, 8),
    FIELD(ByteRing, data, 20, 12),
    SIZE(PointerEvent, 52, 52),
    FIELD(PointerEvent, kind, 0, 0),
    FIELD(PointerEvent, length, 2, 2),
    FIELD(PointerEvent, dx, 4, 4),
    FIELD(PointerEvent, dy, 6, 6),
    FIELD(PointerEvent, extra1, 8, 8),
    FIELD(PointerEvent, extra2, 10, 10),
    FIELD(PointerEvent, buttons, 12, 12),
    FIELD(PointerEvent, reserved, 16, 16),
};

int main(void) {
  const int lp64 = sizeof(void *) == 8;
  size_t i;
  int failures = 0;
  if (sizeof(void *) != 8 && sizeof(void *) != 4) {
    printf("skipped: no layout written down for %u-byte pointers\n", (unsigned)sizeof(void *));
    return 77;
  }
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const size_t expected = lp64 ? cases[i].lp64 : cases[i].ilp32;
    if (cases[i].actual != expected) {
      printf("FAILED %s: expected %u, found %u\n", cases[i].name, (unsigned)expected,
             (unsigned)cases[i].actual);
      ++failures;
    }
  }
  printf("%s: %u layout facts checked, %d differ\n", lp64 ? "LP64" : "ILP32",
         (unsigned)(sizeof cases / sizeof cases[0]), failures);
  return failures == 0 ? 0 : 1;
}
