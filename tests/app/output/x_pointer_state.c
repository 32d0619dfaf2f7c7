/* SPDX-License-Identifier: MIT */
/* An independent X client for the tests: prints where the pointer is and
 * which buttons the server holds pressed, as XQueryPointer reports them:
 *   x y 1:0 2:0 3:0 */
#include <X11/Xlib.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
    return 2;
  }
  Display *display = XOpenDisplay(argv[1]);
  if (display == NULL) {
    fprintf(stderr, "x_pointer_state: cannot open X display \"%s\"\n", argv[1]);
    return 1;
  }
  Window root, child;
  int rootX, rootY, windowX, windowY;
  unsigned int mask;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                     &windowY, &mask)) {
    fprintf(stderr, "x_pointer_state: the pointer is not on the default screen\n");
    XCloseDisplay(display);
    return 1;
  }
  printf("%d %d 1:%d 2:%d 3:%d\n", rootX, rootY, (mask & Button1Mask) != 0,
         (mask & Button2Mask) != 0, (mask & Button3Mask) != 0);
  XCloseDisplay(display);
  return 0;
}
