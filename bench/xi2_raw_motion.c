/* SPDX-License-Identifier: MIT */
/* The X client at the end of the benchmark's path: prints, for every XI2 raw
 * motion event the server sends, the slave device it came from, when it
 * arrived (CLOCK_MONOTONIC, nanoseconds) and its raw x motion, so that
 * motion the server was sent in fewer events still adds up:
 *   ready
 *   DEVICEID NANOSECONDS DX */
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <stdio.h>
#include <time.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
    return 2;
  }
  Display *display = XOpenDisplay(argv[1]);
  if (display == NULL) {
    fprintf(stderr, "xi2_raw_motion: cannot open X display \"%s\"\n", argv[1]);
    return 1;
  }
  int opcode, event, error, major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    fprintf(stderr, "xi2_raw_motion: X display \"%s\" has no XInput 2\n", argv[1]);
    return 1;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {0};
  XISetMask(bits, XI_RawMotion);
  XIEventMask mask = {XIAllDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
  /* Line-buffered: each arrival reaches the reader as it happens. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");
  for (;;) {
    XEvent any;
    XNextEvent(display, &any);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    XGenericEventCookie *cookie = &any.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode ||
        !XGetEventData(display, cookie))
      continue;
    if (cookie->evtype == XI_RawMotion) {
      const XIRawEvent *raw = cookie->data;
      /* raw_values holds the values of the valuators set in the mask, in order. */
      const double dx = XIMaskIsSet(raw->valuators.mask, 0) ? raw->raw_values[0] : 0;
      printf("%d %lld %.0f\n", raw->deviceid, (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
             dx);
    }
    XFreeEventData(display, cookie);
  }
}
