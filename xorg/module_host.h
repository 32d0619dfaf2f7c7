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
 * input thread or from its main thread with the input lock held, except
 * log, which also comes from mscModuleNameHolders. */
typedef struct MscServerCalls {
  /* One whole log line, beginning with the device's Identifier; text has
   * no newline. */
  void (*log)(void *input, MscLogLevel level, const char *text);
  /* The start of a log line (the device's Identifier), for the driver's
   * byte dump that follows through ErrorF. */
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
} MscServerCalls;

typedef struct MscModuleDevice MscModuleDevice;

/* The host of one device: identifier is the section's, path is reopened by
 * this name on every attempt.
 * Null with a log line already written when an option is unusable (baud
 * not one the line can take) or memory ran out. Opens nothing. */
MscModuleDevice *mscModuleNew(const MscServerCalls *calls, void *input, const char *identifier,
                              const char *path, int baud, int debug);
void mscModuleDelete(MscModuleDevice *device);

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

/* Reads Option "ButtonMapping" ("3 2 1": the X button that the mouse's
 * left, middle and right send) into map[1..buttons]; buttons it leaves out
 * keep what map holds. 0, with map untouched, when text is not one to three
 * numbers from 1 to 255. */
int mscButtonMapping(const char *text, unsigned char *map, int buttons);

#ifdef __cplusplus
}
#endif

#endif
