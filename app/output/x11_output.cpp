// SPDX-License-Identifier: MIT
// --output x11: connects to the X server and moves its pointer through XTest.
#include "x11_output.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "button_changes.hpp"
#include "outside_text.hpp"

namespace mscmouse {
namespace {

// X numbers the buttons 1 left, 2 middle, 3 right; indexed by Button.
constexpr unsigned int kXButtons[] = {1, 2, 3};
// A wheel click is a press and release of 4 (up), 5 (down), 6 (left) or
// 7 (right): what every X client reads as scrolling.
constexpr unsigned int kScrollUp = 4, kScrollDown = 5, kScrollLeft = 6, kScrollRight = 7;

// Xlib's defaults print and exit the process on a protocol error or a lost
// connection; this program reports those itself, so both are silenced here.
int ignoreProtocolError(Display *, XErrorEvent *) { return 0; }
int ignoreIoError(Display *) { return 0; }

struct CloseDisplay {
  void operator()(Display *display) const { XCloseDisplay(display); }
};

class X11Output final : public Output {
 public:
  X11Output(std::string name, const StopView &stop) : name_(std::move(name)) {
    // A write to a server that has gone raises SIGPIPE; the loss is noticed
    // through the I/O error path instead.
    std::signal(SIGPIPE, SIG_IGN);
    XSetErrorHandler(ignoreProtocolError);
    XSetIOErrorHandler(ignoreIoError);

    display_.reset(XOpenDisplay(name_.c_str()));
    if (!display_) {
      throw OutputError(
          "cannot open X display \"" + terminalSafe(name_) +
          "\": no server answers there, or it refuses this client. Check --display "
          "or DISPLAY, and run mscmouse as the user who owns the X session (or with its "
          "XAUTHORITY).");
    }
    XSetIOErrorExitHandler(display_.get(), onConnectionLost, this);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_.get(), &eventBase, &errorBase, &major, &minor)) {
      throw OutputError(
          "X display \"" + terminalSafe(name_) +
          "\" has no XTest extension, which moving its pointer needs. Enable XTEST in "
          "the server's configuration, or use --output uinput.");
    }
    // Keep moving the pointer while another client holds a server grab.
    XTestGrabControl(display_.get(), True);
    XFlush(display_.get());
    // A server that stops answering must not hold the clean-up after a stop.
    // Registered last: a constructor that throws runs no destructor, and a
    // number left in the table would be cut when it belongs to another file.
    cut_ = stop.cutAtStop(ConnectionNumber(display_.get()));
  }

  ~X11Output() override { releaseAll(); }

  X11Output(const X11Output &) = delete;
  X11Output &operator=(const X11Output &) = delete;

  void deliver(const MouseEvent &event) override {
    throwIfLost();
    if (event.dx != 0 || event.dy != 0) {
      XTestFakeRelativeMotionEvent(display_.get(), event.dx, event.dy, CurrentTime);
    }
    sendClicks(event.scroll.clicksY, kScrollUp, kScrollDown);
    sendClicks(event.scroll.clicksX, kScrollLeft, kScrollRight);
    sendButtonChanges(held_, event.buttons);
    held_ = event.buttons;
    XFlush(display_.get());
    throwIfLost();
  }

  void releaseAll() noexcept override {
    if (!lost_ && held_ != 0) {
      sendButtonChanges(held_, 0);
      XSync(display_.get(), False);
    }
    held_ = 0;
  }

  int watchFd() const override { return ConnectionNumber(display_.get()); }

  void onWatchReady() override {
    // Nothing is selected, so whatever arrives is dropped; reading is how
    // Xlib notices that the server closed the connection.
    while (!lost_ && XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
    }
    throwIfLost();
  }

 private:
  static void onConnectionLost(Display *, void *self) {
    static_cast<X11Output *>(self)->lost_ = true;
  }

  void sendButtonChanges(std::uint32_t before, std::uint32_t after) {
    forEachButtonChange(before, after, [this](Button button, bool pressed) {
      XTestFakeButtonEvent(display_.get(), kXButtons[static_cast<int>(button)],
                           pressed ? True : False, CurrentTime);
    });
  }

  // clicks wheel clicks, negative ones with back, positive ones with forth.
  void sendClicks(int clicks, unsigned int back, unsigned int forth) {
    const unsigned int button = clicks < 0 ? back : forth;
    for (int i = 0; i < std::abs(clicks); ++i) {
      XTestFakeButtonEvent(display_.get(), button, True, CurrentTime);
      XTestFakeButtonEvent(display_.get(), button, False, CurrentTime);
    }
  }

  void throwIfLost() const {
    if (lost_) {
      throw OutputLost("lost the connection to X display \"" + terminalSafe(name_) +
                       "\": the server has ended or closed it. Start the X session again (or run "
                       "with --reconnect to wait for it).");
    }
  }

  std::string name_;
  std::unique_ptr<Display, CloseDisplay> display_;
  SocketCut cut_;  // after display_: let go of before the socket closes
  bool lost_ = false;
  std::uint32_t held_ = 0;  // driver mask of the buttons the server holds pressed
};

}  // namespace

std::unique_ptr<Output> makeX11Output(const OutputSettings &settings, const StopView &stop) {
  std::string name = settings.display;
  if (name.empty()) {
    const char *fromEnvironment = std::getenv("DISPLAY");
    if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
      throw OutputError(
          "no X display to drive: DISPLAY is not set. Pass --display (for example --display :0), "
          "or use --output uinput outside an X session.");
    }
    name = fromEnvironment;
  }
  return std::make_unique<X11Output>(std::move(name), stop);
}

}  // namespace mscmouse
