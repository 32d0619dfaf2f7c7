/* SPDX-License-Identifier: MIT */
/* An X client that keeps asking the server something and times each answer:
 * one XQueryPointer round trip every INTERVAL milliseconds for SECONDS,
 * printing for each the CLOCK_MONOTONIC nanoseconds it was sent at and how
 * many microseconds the answer took:
 *   1234567890123 412
 * A server whose main thread stalls shows it here as one long answer. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long nowNs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DISPLAY SECONDS INTERVAL_MS\n", argv[0]);
    return 2;
  }
  Display *display = XOpenDisplay(argv[1]);
  if (display == NULL) {
    fprintf(stderr, "x_answer_times: cannot open X display \"%s\"\n", argv[1]);
    return 1;
  }
  const long long end = nowNs() + (long long)(atof(argv[2]) * 1e9);
  const long long interval = atoll(argv[3]) * 1000000LL;
  printf("ready\n");
  fflush(stdout);
  while (nowNs() < end) {
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int mask;
    const long long sent = nowNs();
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                  &windowY, &mask);
    printf("%lld %lld\n", sent, (nowNs() - sent) / 1000);
    fflush(stdout);
    const long long next = sent + interval;
    long long wait = next - nowNs();
    if (wait > 0) {
      struct timespec pause = {wait / 1000000000LL, wait % 1000000000LL};
      nanosleep(&pause, NULL);
    }
  }
  XCloseDisplay(display);
  return 0;
}
