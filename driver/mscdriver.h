/* Everything a host needs to load the Mouse Systems serial mouse driver.
 * Compiles as C11 and as C++.
 *
 * The driver never allocates, never starts a thread, keeps no global state
 * (it reads only the host's ddxDebug) and buffers nothing beyond the
 * device's ByteRing. */
#ifndef MSCDRIVER_H
#define MSCDRIVER_H

#include "msc_byte_ring.h"
#include "msc_host.h"
#include "msc_pointer_event.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define MSC_EXPORT __attribute__((visibility("default")))
#else
#define MSC_EXPORT
#endif

/* Binds the driver to device; call it first, and again at any time.
 * Closes the port if it is open, opens it as a probe and, on success,
 * installs config, enable, disable, control, processRawEvents and sink into
 * the record, zeroes hostWordA and hostWordB, empties the ring and closes the
 * port again. Returns 0; or 1 with a message through ErrorF when deviceRef
 * is null or open fails, leaving the record as it was.
 *
 * The installed entry points, all returning 0 for success and 1 for failure:
 *   enable(device): opens the port unless it is open, sends request 0 with
 *     the settings text forced to "8N2", then request 6.
 *   disable(device): sends request 2 and closes the port; always 0.
 *   control(device, ...): refuses every request with 1.
 *   processRawEvents(device, hostArgument, size, bytes): decodes a chunk of
 *     the mouse's byte stream and calls sink once per packet; always 0. */
MSC_EXPORT int mscConfig(DeviceRecord *device, EventSink sink);

#ifdef __cplusplus
}
#endif

#endif
