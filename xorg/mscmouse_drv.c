/* SPDX-License-Identifier: MIT */
/* Every call into the X server: the module's entry, the section's options
 * handed to the host, the pointer device, its read callback and the retry
 * timer. The rest is C++ behind module_host.h. */
/* xorg-server.h first: it makes Atom and XID the server's 32-bit types.
 * Sorted after the others, Atom arrays passed to the server come out as
 * 64-bit values and the button labels land in the wrong slots. */
/* clang-format off */
#include <xorg-server.h>
#include <exevents.h>
#include <xf86.h>
#include <xf86Module.h>
#include <xf86Xinput.h>
#include <xserver-properties.h>
/* clang-format on */

#include <string.h>

#include "module_host.h"
#include "module_private.h"
#include "module_properties.h"

_Static_assert(sizeof(Atom) == 4, "xorg-server.h must come before the other server headers");

/* The driver library reads it; the server has no such variable. Set from
 * each device's "Debug" option around the calls into the driver. */
_X_EXPORT int ddxDebug = 0;

/* Motion on axes 0 and 1, smooth scrolling on 2 (horizontal) and 3
 * (vertical), whose steps of 120 the server also sends to old clients as
 * buttons 4 to 7, which the device therefore has. */
enum {
  kMotionAxes = 2,
  kAxes = 4,
  kHorizontalScroll = 2,
  kVerticalScroll = 3,
  kScrollIncrement = 120,
  kAllButtons = 7,
  kRetryMillis = 1000
};

static void logLine(void *input, MscLogLevel level, const char *text) {
  const MessageType types[] = {X_INFO, X_WARNING, X_ERROR};
  (void)input;
  /* Safe on the input thread as well as the main one. */
  LogMessageVerbSigSafe(types[level], 1, "%s\n", text);
}

static void logPrefix(void *input, const char *prefix) {
  (void)input;
  LogMessageVerbSigSafe(X_INFO, 1, "%s", prefix);
}

static void postMotion(void *input, int dx, int dy) {
  xf86PostMotionEvent(((InputInfoPtr)input)->dev, Relative, 0, kMotionAxes, dx, dy);
}

static void postScroll(void *input, int x, int y) {
  xf86PostMotionEvent(((InputInfoPtr)input)->dev, Relative, kHorizontalScroll, 2, x, y);
}

static void postButton(void *input, int button, int pressed) {
  xf86PostButtonEvent(((InputInfoPtr)input)->dev, Relative, button, pressed, 0, 0);
}

static void watch(void *input, int fd) {
  InputInfoPtr info = input;
  info->fd = fd;
  xf86AddEnabledDevice(info);
}

static void unwatch(void *input) {
  InputInfoPtr info = input;
  if (info->fd < 0) return;
  xf86RemoveEnabledDevice(info);
  info->fd = -1;
}

static CARD32 retryNow(OsTimerPtr timer, CARD32 now, void *input) {
  (void)timer;
  (void)now;
  ModulePrivate *module = ((InputInfoPtr)input)->private;
  input_lock();
  const int again = mscModuleRetry(module->host);
  input_unlock();
  return again ? kRetryMillis : 0;
}

static void retryLater(void *input) {
  ModulePrivate *module = ((InputInfoPtr)input)->private;
  module->retryTimer = TimerSet(module->retryTimer, 0, kRetryMillis, retryNow, input);
}

static Bool nameHoldersNow(ClientPtr client, void *closure) {
  (void)client;
  HolderNaming *naming = closure;
  if (naming->module != NULL) {
    naming->module->naming = NULL;
    mscModuleNameHolders(naming->module->host);
  }
  free(naming);
  return TRUE;
}

/* Timers run with the input lock held; work procs run without it. */
static void nameHoldersLater(void *input) {
  ModulePrivate *module = ((InputInfoPtr)input)->private;
  if (module->naming != NULL) return;
  HolderNaming *naming = calloc(1, sizeof *naming);
  if (naming == NULL) return;
  naming->module = module;
  if (!QueueWorkProc(nameHoldersNow, NULL, naming)) {
    free(naming);
    return;
  }
  module->naming = naming;
}

static const MscServerCalls kServerCalls = {logLine,   logPrefix, postMotion, postButton,
                                            watch,     unwatch,   retryLater, nameHoldersLater,
                                            postScroll};

/* On the input thread. The lock keeps the retry timer, DEVICE_ON and
 * DEVICE_OFF, all on the main thread, from running at the same time. */
static void readInput(InputInfoPtr info) {
  input_lock();
  mscModuleRead(((ModulePrivate *)info->private)->host);
  input_unlock();
}

/* The server keeps the acceleration and threshold; nothing to send to a
 * serial mouse. */
static void pointerControl(DeviceIntPtr device, PtrCtrl *control) {
  (void)device;
  (void)control;
}

static int initPointer(DeviceIntPtr device, const CARD8 *mouseMap) {
  Atom buttons[kAllButtons] = {XIGetKnownProperty(BTN_LABEL_PROP_BTN_LEFT),
                               XIGetKnownProperty(BTN_LABEL_PROP_BTN_MIDDLE),
                               XIGetKnownProperty(BTN_LABEL_PROP_BTN_RIGHT),
                               XIGetKnownProperty(BTN_LABEL_PROP_BTN_WHEEL_UP),
                               XIGetKnownProperty(BTN_LABEL_PROP_BTN_WHEEL_DOWN),
                               XIGetKnownProperty(BTN_LABEL_PROP_BTN_HWHEEL_LEFT),
                               XIGetKnownProperty(BTN_LABEL_PROP_BTN_HWHEEL_RIGHT)};
  Atom axes[kAxes] = {XIGetKnownProperty(AXIS_LABEL_PROP_REL_X),
                      XIGetKnownProperty(AXIS_LABEL_PROP_REL_Y),
                      XIGetKnownProperty(AXIS_LABEL_PROP_REL_HWHEEL),
                      XIGetKnownProperty(AXIS_LABEL_PROP_REL_WHEEL)};
  /* The mouse's three as ButtonMapping says, the wheel's four as they are. */
  CARD8 map[kAllButtons + 1];
  for (int button = 0; button <= kAllButtons; ++button)
    map[button] = button <= kButtons ? mouseMap[button] : button;
  if (!InitPointerDeviceStruct((DevicePtr)device, map, kAllButtons, buttons, pointerControl,
                               GetMotionHistorySize(), kAxes, axes))
    return BadAlloc;
  for (int axis = 0; axis < kAxes; ++axis) {
    xf86InitValuatorAxisStruct(device, axis, axes[axis], -1, -1, 1, 0, 1, Relative);
    xf86InitValuatorDefaults(device, axis);
  }
  SetScrollValuator(device, kHorizontalScroll, SCROLL_TYPE_HORIZONTAL, kScrollIncrement,
                    SCROLL_FLAG_NONE);
  SetScrollValuator(device, kVerticalScroll, SCROLL_TYPE_VERTICAL, kScrollIncrement,
                    SCROLL_FLAG_PREFERRED);
  return Success;
}

static void stop(DeviceIntPtr device, ModulePrivate *module) {
  if (!device->public.on) return;
  TimerCancel(module->retryTimer);
  input_lock();
  mscModuleOff(module->host);
  input_unlock();
  device->public.on = FALSE;
}

static int deviceControl(DeviceIntPtr device, int what) {
  InputInfoPtr info = device->public.devicePrivate;
  ModulePrivate *module = info->private;
  switch (what) {
    case DEVICE_INIT: {
      const int status = initPointer(device, module->buttonMap);
      return status == Success ? mscInitProperties(device) : status;
    }
    case DEVICE_ON:
      /* On even while the line is away: the retry brings it up later. */
      input_lock();
      mscModuleOn(module->host);
      input_unlock();
      device->public.on = TRUE;
      return Success;
    case DEVICE_OFF:
    case DEVICE_CLOSE:
      stop(device, module);
      return Success;
    default:
      return Success;
  }
}

static int preInit(InputDriverPtr driver, InputInfoPtr info, int flags) {
  (void)driver;
  (void)flags;
  info->type_name = XI_MOUSE;
  info->device_control = deviceControl;
  info->read_input = readInput;
  info->fd = -1;

  /* Every option of the section goes to the host, which reads them all
   * once: its own, and those it must say it does not use. */
  int count = 0;
  for (XF86OptionPtr option = info->options; option != NULL; option = xf86NextOption(option))
    ++count;
  MscOption *options = calloc(count > 0 ? count : 1, sizeof *options);
  ModulePrivate *module = calloc(1, sizeof *module);
  if (options == NULL || module == NULL) {
    free(options);
    free(module);
    return BadAlloc;
  }
  count = 0;
  for (XF86OptionPtr option = info->options; option != NULL; option = xf86NextOption(option)) {
    options[count].name = xf86OptionName(option);
    options[count].value = xf86OptionValue(option);
    ++count;
  }
  module->host = mscModuleNew(&kServerCalls, info, info->name, options, count);
  free(options);
  if (module->host == NULL) {
    free(module);
    return BadValue;
  }
  MscModuleSettings settings;
  mscModuleSettings(module->host, &settings);
  memcpy(module->buttonMap, settings.buttonMap, sizeof module->buttonMap);
  info->private = module;
  return Success;
}

static void unInit(InputDriverPtr driver, InputInfoPtr info, int flags) {
  ModulePrivate *module = info->private;
  if (module != NULL) {
    TimerFree(module->retryTimer);
    if (module->naming != NULL) module->naming->module = NULL;
    mscModuleDelete(module->host);
    free(module);
    info->private = NULL;
  }
  xf86DeleteInput(info, flags);
  (void)driver;
}

static InputDriverRec kDriver = {
    .driverVersion = 1,
    .driverName = "mscmouse",
    .PreInit = preInit,
    .UnInit = unInit,
};

static void *setUp(void *module, void *options, int *errorMajor, int *errorMinor) {
  (void)options;
  (void)errorMajor;
  (void)errorMinor;
  xf86AddInputDriver(&kDriver, module, 0);
  return module;
}

static XF86ModuleVersionInfo kVersion = {
    "mscmouse",           MODULEVENDORSTRING, MODINFOSTRING1,    MODINFOSTRING2,
    XORG_VERSION_CURRENT, MSC_VERSION_MAJOR,  MSC_VERSION_MINOR, MSC_VERSION_PATCH,
    ABI_CLASS_XINPUT,     ABI_XINPUT_VERSION, MOD_CLASS_XINPUT,  {0, 0, 0, 0},
};

/* The loader looks for NAME + "ModuleData"; the SDK hides everything else. */
_X_EXPORT XF86ModuleData mscmouseModuleData = {&kVersion, setUp, NULL};
