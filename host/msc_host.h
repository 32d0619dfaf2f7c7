/* The display server's side of the driver boundary: the records it owns and
 * the services it provides. Compiles as C11 and as C++. */
#ifndef MSC_HOST_H
#define MSC_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ByteRing ByteRing;
typedef struct PointerEvent PointerEvent;
typedef struct PortRecord PortRecord;
typedef struct DeviceRecord DeviceRecord;

/* A host that needs state of its own for a port embeds PortRecord as the
 * first member of a larger record and casts back in its operations. */
typedef struct PortOps {
  /* 0 on success, any other value on failure; sets port->handle. */
  int (*open)(PortRecord *port);
  /* Result not read; sets port->handle to -1. */
  int (*close)(PortRecord *port);
  /* request 0: argument is the line settings text; 6 and 2: argument is
   * null. The argument is valid only during the call. Result not read. */
  int (*control)(PortRecord *port, int request, void *argument);
} PortOps;

struct PortRecord {
  int32_t handle;        /* -1 while closed */
  const void *deviceRef; /* opaque to the driver; open is called only while non-null */
  const char *settings;  /* NUL-terminated; data bits, parity, stop bits, then the host's own */
  const PortOps *ops;
};

/* Called once per decoded packet; event is valid only during the call.
 * Result not read. */
typedef int (*EventSink)(DeviceRecord *device, PointerEvent *event);

struct DeviceRecord {
  int32_t hostWordA;
  PortRecord *port;
  ByteRing *ring;
  int32_t hostWordB;
  int (*config)(DeviceRecord *device, EventSink sink);
  int (*enable)(DeviceRecord *device);
  int (*disable)(DeviceRecord *device);
  int (*control)(DeviceRecord *device, ...);
  int (*processRawEvents)(DeviceRecord *device, void *hostArgument, int size, const uint8_t *bytes);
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
