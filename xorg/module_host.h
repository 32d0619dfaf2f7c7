/* SPDX-License-Identifier: MIT */
/* The C face between the server calls (mscmouse_drv.c) and the C++ host of
 * the driver: what the host asks of the server, and what the server asks of
 * the host for one InputDevice section. */
#ifndef MSC_MODULE_HOST_H
#define MSC_MODULE_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum MscLogLevel { MSC_LOG_INFO, MSC_LOG_WARNING, MSC_LOG_ERROR } MscLogLevel;

/* What the server does for the host. Every call may come from the server's
 * input thread or from its main thread with the input lock held; log also
 * from mscModuleNameHolders. */
typedef struct MscServerCalls {
  /* One whole log line, which the host begins with the device's
   * Identifier; text has no newline. */
  void (*log)(void *input, MscLogLevel level, const char *text);
  /* The start of a log line (the Identifier), for the driver's byte dump
   * that follows through ErrorF. */
  void (*logPrefix)(void *input, const char *prefix);
  /* Relative motion, y counting downwards as on the screen. */
  void (*motion)(void *input, int dx, int dy);
  /* X button 1, 2 or 3 pressed (pressed != 0) or released. */
  void (*button)(void *input, int button, int pressed);
  /* Starts and stops calling mscModuleRead when fd is readable. */
  void (*watch)(void *input, int fd);
  void (*unwatch)(void *input);
  /* Calls mscModuleRetry in about a second, from the main thread. */
  void (*retryLater)(void *input);
  /* Calls mscModuleNameHolders soon, from the main thread without the
   * input lock. */
  void (*nameHoldersLater)(void *input);
  /* Smooth scrolling, rightward and downward, 120 to a wheel click. */
  void (*scroll)(void *input, int x, int y);
} MscServerCalls;

typedef struct MscModuleDevice MscModuleDevice;

/* One option of the InputDevice section as the server holds it; value is
 * null or empty for an option written without one. */
typedef struct MscOption {
  const char *name;
  const char *value;
} MscOption;

/* What the device was set up with, as the options gave it. */
typedef struct MscModuleSettings {
  const char *path; /* Option "Device", as long as the device lives */
  int baud;
  int debug;
  unsigned char buttonMap[4]; /* [1..3]: the X button of left, middle, right */
  int scrollButton;           /* an X button 1 to 3; 0 off */
} MscModuleSettings;

/* The host of one device, from every option of its section (identifier
 * is its Identifier, which begins each of its log lines): its Device is
 * reopened by that name on every attempt. Logs a line for each option it
 * does not use; null, with a line for each option that cannot be used,
 * when the section is refused, or when memory ran out. Opens nothing. */
MscModuleDevice *mscModuleNew(const MscServerCalls *calls, void *input, const char *identifier,
                              const MscOption *options, int count);
void mscModuleSettings(const MscModuleDevice *device, MscModuleSettings *settings);
void mscModuleDelete(MscModuleDevice *device);

/* Changes from a client, on the main thread with the input lock held: with
 * checkOnly, only whether the value can be taken; otherwise takes it. Non-
 * zero when it can be. A rate the line cannot take is also logged; a new
 * rate reopens a line that is up. */
int mscModuleSetScrollButton(MscModuleDevice *device, int button, int checkOnly);
int mscModuleSetDebug(MscModuleDevice *device, int debug, int checkOnly);
int mscModuleSetBaud(MscModuleDevice *device, int baud, int checkOnly);

/* DEVICE_ON: binds the driver and brings the line up, or asks for a retry
 * when it cannot; the device is on either way. */
void mscModuleOn(MscModuleDevice *device);
/* DEVICE_OFF: stops reading, disables the driver, puts the line back. */
void mscModuleOff(MscModuleDevice *device);
/* The line is readable: hands what it holds to the driver; on hang-up it
 * releases held buttons, closes the line and asks for a retry. */
void mscModuleRead(MscModuleDevice *device);
/* One more attempt to bring the line up; non-zero while another is wanted. */
int mscModuleRetry(MscModuleDevice *device);
/* Names who holds the busy line, in the log: a scan of every process's
 * descriptors, for the main thread without the input lock. */
void mscModuleNameHolders(MscModuleDevice *device);

#ifdef __cplusplus
}
#endif

#endif
