/* SPDX-License-Identifier: MIT */
/* The device's input properties: "Device Node" (read only) and the
 * settable "mscmouse Scroll Button", "mscmouse Debug" and "mscmouse Baud
 * Rate", whose changes the C++ host checks and carries out. */
/* clang-format off */
#include <xorg-server.h>
#include <exevents.h>
#include <xf86.h>
#include <xf86Xinput.h>
#include <xserver-properties.h>
#include <X11/Xatom.h>
/* clang-format on */

#include "module_properties.h"

#include <string.h>

#include "module_private.h"

#define MSC_PROP_SCROLL_BUTTON "mscmouse Scroll Button"
#define MSC_PROP_DEBUG "mscmouse Debug"
#define MSC_PROP_BAUD_RATE "mscmouse Baud Rate"

static int scrollButtonOf(const MscModuleSettings *settings) { return settings->scrollButton; }
static int debugOf(const MscModuleSettings *settings) { return settings->debug; }
static int baudOf(const MscModuleSettings *settings) { return settings->baud; }

/* One settable integer property: its name, its format, its value from the
 * options, and the host's setter, which only checks when asked to and
 * says whether it can. */
typedef struct SettableProperty {
  const char *name;
  int format;
  int (*initial)(const MscModuleSettings *settings);
  int (*set)(MscModuleDevice *host, int value, int checkOnly);
} SettableProperty;

static const SettableProperty kSettable[] = {
    {MSC_PROP_SCROLL_BUTTON, 8, scrollButtonOf, mscModuleSetScrollButton},
    {MSC_PROP_DEBUG, 8, debugOf, mscModuleSetDebug},
    {MSC_PROP_BAUD_RATE, 32, baudOf, mscModuleSetBaud},
};

enum { kSettableCount = sizeof kSettable / sizeof kSettable[0] };

/* The server's known properties do not include the device node. */
static Atom atomOf(const char *name) { return MakeAtom(name, strlen(name), TRUE); }

static int valueOf(const XIPropertyValuePtr value) {
  if (value->format == 8) return *(const CARD8 *)value->data;
  return (int)*(const CARD32 *)value->data;
}

static int setProperty(DeviceIntPtr device, Atom atom, XIPropertyValuePtr value, BOOL checkOnly) {
  if (atom == atomOf(XI_PROP_DEVICE_NODE)) return BadAccess;
  for (int i = 0; i < kSettableCount; ++i) {
    if (atom != atomOf(kSettable[i].name)) continue;
    if (value->type != XA_INTEGER || value->format != kSettable[i].format || value->size != 1)
      return BadMatch;
    ModulePrivate *module = modulePrivateOf(device);
    /* The input thread reads the same settings while it posts events. */
    input_lock();
    const int done = kSettable[i].set(module->host, valueOf(value), checkOnly);
    input_unlock();
    return done ? Success : BadValue;
  }
  return Success; /* the server's own properties, such as acceleration */
}

static int makeInteger(DeviceIntPtr device, const char *name, int format, int value) {
  const Atom atom = atomOf(name);
  const CARD8 byte = (CARD8)value;
  const CARD32 word = (CARD32)value;
  const void *data = format == 8 ? (const void *)&byte : (const void *)&word;
  const int status =
      XIChangeDeviceProperty(device, atom, XA_INTEGER, format, PropModeReplace, 1, data, FALSE);
  if (status == Success) XISetDevicePropertyDeletable(device, atom, FALSE);
  return status;
}

int mscInitProperties(DeviceIntPtr device) {
  MscModuleSettings settings;
  mscModuleSettings(modulePrivateOf(device)->host, &settings);
  const Atom node = atomOf(XI_PROP_DEVICE_NODE);
  int status = XIChangeDeviceProperty(device, node, XA_STRING, 8, PropModeReplace,
                                      strlen(settings.path), settings.path, FALSE);
  if (status == Success) XISetDevicePropertyDeletable(device, node, FALSE);
  for (int i = 0; i < kSettableCount && status == Success; ++i)
    status = makeInteger(device, kSettable[i].name, kSettable[i].format,
                         kSettable[i].initial(&settings));
  /* Registered after the values are in: only clients' changes reach it. */
  if (status == Success) XIRegisterPropertyHandler(device, setProperty, NULL, NULL);
  return status;
}
