/* SPDX-License-Identifier: MIT */
/* The display server's side of the driver boundary: the records it owns and
 * the services it provides. Compiles as C99, C11 and C++. */
#ifndef MSC_HOST_H
#define MSC_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defined by the driver's headers (msc_byte_ring.h, msc_pointer_event.h),
 * which give them their typedef names. */
struct ByteRing;
struct PointerEvent;

typedef struct PortRecord PortRecord;
typedef struct DeviceRecord DeviceRecord;

/* The requests the driver passes to PortOps.control: enable sends
 * MSC_REQUEST_SETTINGS and then MSC_REQUEST_ENABLE, disable sends
 * MSC_REQUEST_DISABLE. */
enum { MSC_REQUEST_SETTINGS = 0, MSC_REQUEST_DISABLE = 2, MSC_REQUEST_ENABLE = 6 };

/* enable copies PortRecord.settings into a buffer of this many bytes, its
 * NUL included, before it forces the framing: a longer text is cut short. */
enum { MSC_SETTINGS_CAPACITY = 128 };

/* The port's operations, called by the driver only. A host that needs state
 * of its own for a port embeds PortRecord as the first member of a larger
 * record and casts back in its operations. */
typedef struct PortOps {
  /* Called by config (as a probe) and by enable when handle is -1 and
   * deviceRef is not null. Opens the line and sets handle; 0 on success,
   * any other value on failure. */
  int (*open)(PortRecord *port);
  /* Called by config (closing a port open on entry, and after a successful
   * probe) and by disable, open or not. Closes the line and sets handle to
   * -1. Result not read. */
  int (*close)(PortRecord *port);
  /* Called by enable with MSC_REQUEST_SETTINGS (argument: the settings text
   * forced to "8N2", valid only during the call) and then MSC_REQUEST_ENABLE,
   * and by disable with MSC_REQUEST_DISABLE; those two have a null argument
   * and the host decides what they do. Result not read. */
  int (*control)(PortRecord *port, int request, void *argument);
} PortOps;

/* The host's serial port. The driver reads it and never writes it. */
struct PortRecord {
  int32_t handle;        /* -1 while closed; kept current by open and close */
  const void *deviceRef; /* opaque to the driver; open is called only while non-null */
  const char *settings;  /* NUL-terminated; data bits, parity, stop bits, then the host's own */
  const PortOps *ops;    /* never null */
};

/* Called by processRawEvents once per decoded packet, before it returns;
 * event is valid only during the call. Result not read. */
typedef int (*EventSink)(DeviceRecord *device, struct PointerEvent *event);

/* One input device, owned by the host. Members in the host's order; the
 * driver touches no other. The entry points are installed by a successful
 * mscConfig and each returns 0 for success and 1 for failure. */
struct DeviceRecord {
  int32_t hostWordA;     /* set to 0 by mscConfig */
  PortRecord *port;      /* never null; read by every entry point but processRawEvents */
  struct ByteRing *ring; /* never null; emptied by mscConfig, used by processRawEvents */
  int32_t hostWordB;     /* set to 0 by mscConfig */
  /* mscConfig itself: binds the driver to the record again. */
  int (*config)(DeviceRecord *device, EventSink sink);
  /* Opens the port unless it is open (1 when that fails), then sends
   * request 0 with the settings forced to "8N2" and request 6. */
  int (*enable)(DeviceRecord *device);
  /* Sends request 2 and closes the port, whatever its state; always 0. */
  int (*disable)(DeviceRecord *device);
  /* Supports no request: always 1, with a message when the port is closed. */
  int (*control)(DeviceRecord *device, ...);
  /* Decodes size bytes of the mouse's stream and calls sink once per
   * packet; hostArgument is not read. Always 0. */
  int (*processRawEvents)(DeviceRecord *device, void *hostArgument, int size, const uint8_t *bytes);
  /* Set by mscConfig from its argument; read anew for every packet. */
  EventSink sink;
};

/* The host's printf-style diagnostic output; callers supply the newlines. */
void ErrorF(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* Non-zero turns on the driver's raw byte dump. */
extern int ddxDebug;

#ifdef __cplusplus
}
#endif

#endif
