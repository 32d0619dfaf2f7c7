/* SPDX-License-Identifier: MIT */
/* What the server calls keep for one device, in its InputInfoRec's
 * private. Include after the server's headers. */
#ifndef MSC_MODULE_PRIVATE_H
#define MSC_MODULE_PRIVATE_H

#include "module_host.h"

enum { kButtons = 3 };

typedef struct ModulePrivate ModulePrivate;
/* A request to name a busy line's holders, queued as a work proc, which the
 * main thread runs without the input lock. It outlives a device removed
 * before it ran, and then does nothing. */
typedef struct HolderNaming {
  ModulePrivate *module; /* NULL once the device is gone */
} HolderNaming;

struct ModulePrivate {
  MscModuleDevice *host;
  OsTimerPtr retryTimer;
  HolderNaming *naming;          /* queued and not yet run */
  CARD8 buttonMap[kButtons + 1]; /* X button of the mouse's left, middle, right */
};

static inline ModulePrivate *modulePrivateOf(DeviceIntPtr device) {
  return ((InputInfoPtr)device->public.devicePrivate)->private;
}

#endif
