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
 *                                        file MSC_FAULT_SLOW_PUT_BACK_MARK names
 *                                        and takes 3 s, signals or not, as a
 *                                        process descheduled on a loaded machine.
 * Other paths, and other calls, go to the C library unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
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

static void stallOnce(int fd, const struct termios *line) {
  static int stalled;
  /* Checked first: a stop handler's own put-back comes through here. */
  if (stalled || line == NULL || (line->c_cflag & CSTOPB) ||
      !isFaultyLine(fd, "MSC_FAULT_SLOW_PUT_BACK"))
    return;
  int (*get)(int, struct termios *) = (int (*)(int, struct termios *))dlsym(RTLD_NEXT, "tcgetattr");
  struct termios now;
  if (get(fd, &now) != 0 || !(now.c_cflag & CSTOPB)) return;
  stalled = 1;
  const char *mark = getenv("MSC_FAULT_SLOW_PUT_BACK_MARK");
  if (mark != NULL) close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  struct timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += 3;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, NULL) == EINTR) {
  }
}

int tcsetattr(int fd, int action, const struct termios *line) {
  static int (*real)(int, int, const struct termios *);
  if (line != NULL && (line->c_cflag & CSTOPB) &&
      isFaultyLine(fd, "MSC_FAULT_REFUSE_TWO_STOP_BITS")) {
    errno = EINVAL;
    return -1;
  }
  stallOnce(fd, line);
  if (real == NULL) real = (int (*)(int, int, const struct termios *))dlsym(RTLD_NEXT, "tcsetattr");
  return real(fd, action, line);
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
