/* SPDX-License-Identifier: MIT */
/* What the server calls keep for one device, in its InputInfoRec's
 * private. Include after the server's headers. */
#ifndef MSC_MODULE_PRIVATE_H
#define MSC_MODULE_PRIVATE_H

#include "module_host.h"

enum { kButtons = 3 };

typedef struct ModulePrivate {
  MscModuleDevice *host;
  OsTimerPtr retryTimer;
  CARD8 buttonMap[kButtons + 1]; /* X button of the mouse's left, middle, right */
} ModulePrivate;

static inline ModulePrivate *modulePrivateOf(DeviceIntPtr device) {
  return ((InputInfoPtr)device->public.devicePrivate)->private;
}

#endif
