/* SPDX-License-Identifier: MIT */
/* Faults of a serial line that a pseudo-terminal cannot show, put on one
 * path by LD_PRELOAD:
 *   MSC_FAULT_REFUSE_TWO_STOP_BITS=PATH  tcsetattr refuses CSTOPB (EINVAL),
 *                                        as a UART that cannot send 8N2;
 *   MSC_FAULT_NO_UART=PATH               isatty and tcgetattr fail with EIO,
 *                                        as /dev/ttyS3 with no UART behind it;
 *   MSC_FAULT_NO_UINPUT=1                open of /dev/uinput fails with ENOENT,
 *                                        as where the module is not loaded;
 *   MSC_FAULT_SLOW_PUT_BACK=PATH         the first tcsetattr that takes the line
 *                                        out of 8N2 (its put-back) creates the
 *                                        file MSC_FAULT_STALL_MARK names
 *                                        and takes 3 s, signals or not, as a
 *                                        process descheduled on a loaded machine;
 *   MSC_FAULT_SLOW_SET_UP=PATH           the same for the first tcsetattr that
 *                                        puts the line into 8N2, once it has;
 *   MSC_FAULT_REFUSE_MODEM_LINES=PATH    raising DTR and RTS (TIOCMBIS) fails
 *                                        with EIO, as an adapter that cannot.
 * Other paths, and other calls, go to the C library unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int isFaultyLine(int fd, const char *variable) {
  const char *path = getenv(variable);
  struct stat wanted, actual;
  if (path == NULL || stat(path, &wanted) != 0 || fstat(fd, &actual) != 0) return 0;
  return S_ISCHR(actual.st_mode) && actual.st_rdev == wanted.st_rdev;
}

static int twoStopBitsNow(int fd) {
  static int (*get)(int, struct termios *);
  if (get == NULL) get = (int (*)(int, struct termios *))dlsym(RTLD_NEXT, "tcgetattr");
  struct termios now;
  return get(fd, &now) == 0 && (now.c_cflag & CSTOPB);
}

/* Says where it is through the mark, then takes 3 s whatever signals come. */
static void stall(void) {
  const char *mark = getenv("MSC_FAULT_STALL_MARK");
  if (mark != NULL) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += 3;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, NULL) == EINTR) {
  }
}

int tcsetattr(int fd, int action, const struct termios *line) {
  static int (*real)(int, int, const struct termios *);
  static int stalled;
  if (line != NULL && (line->c_cflag & CSTOPB) &&
      isFaultyLine(fd, "MSC_FAULT_REFUSE_TWO_STOP_BITS")) {
    errno = EINVAL;
    return -1;
  }
  if (real == NULL) real = (int (*)(int, int, const struct termios *))dlsym(RTLD_NEXT, "tcsetattr");
  /* stalled is checked first: a stop handler's own put-back comes through
   * here, and must go through at once. */
  if (stalled || line == NULL) return real(fd, action, line);
  const int into = (line->c_cflag & CSTOPB) != 0;
  const char *fault = into ? "MSC_FAULT_SLOW_SET_UP" : "MSC_FAULT_SLOW_PUT_BACK";
  if (!isFaultyLine(fd, fault) || into == twoStopBitsNow(fd)) return real(fd, action, line);
  stalled = 1;
  /* A put-back stalls before it is done, a set-up once it is. */
  if (!into) stall();
  const int result = real(fd, action, line);
  if (into) stall();
  return result;
}

int tcgetattr(int fd, struct termios *line) {
  static int (*real)(int, struct termios *);
  if (isFaultyLine(fd, "MSC_FAULT_NO_UART")) {
    errno = EIO;
    return -1;
  }
  if (real == NULL) real = (int (*)(int, struct termios *))dlsym(RTLD_NEXT, "tcgetattr");
  return real(fd, line);
}

int isatty(int fd) {
  static int (*real)(int);
  if (isFaultyLine(fd, "MSC_FAULT_NO_UART")) {
    errno = EIO;
    return 0;
  }
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "isatty");
  return real(fd);
}

int open(const char *path, int flags, ...) {
  static int (*real)(const char *, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (getenv("MSC_FAULT_NO_UINPUT") != NULL && strcmp(path, "/dev/uinput") == 0) {
    errno = ENOENT;
    return -1;
  }
  if (real == NULL) real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
  return real(path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  static int (*real)(int, unsigned long, ...);
  va_list arguments;
  va_start(arguments, request);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  if (request == TIOCMBIS && isFaultyLine(fd, "MSC_FAULT_REFUSE_MODEM_LINES")) {
    errno = EIO;
    return -1;
  }
  if (real == NULL) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  return real(fd, request, argument);
}
