#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""mscmouse --output x11 against a real X server.

Each case starts the Xvfb servers it needs on free displays, switches
pointer acceleration off, feeds known packets to mscmouse on a
pseudo-terminal and checks with independent clients (xdotool, and
x_pointer_state's XQueryPointer) that the pointer moved by exactly the
packets' sum and that buttons were pressed and released. Skipped where Xvfb
or xdotool is not installed, and failing instead where fixtures are required.
"""

import contextlib
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from case_runner import TestFailure, case, check, main, missing_fixture, wait_until  # noqa: E402
from pty_fixture import LEFT, MIDDLE, RIGHT, Mouse, PtyPair, encode_packet, run  # noqa: E402
from pty_fixture import start_mscmouse  # noqa: E402
from x_display import XPointer, run_client, start_server, stop_server  # noqa: E402
from xi2_events import BUTTON_PRESS, BUTTON_RELEASE, MOTION, Xi2Events, at  # noqa: E402

START = (400, 300)


class Xvfb:
    """An X server of the test's own, on a display number it picks itself."""

    def __init__(self, binary, display=None, extra=()):
        """Starts on a free display, or on the given one (":N")."""
        self.binary = binary
        self.log = tempfile.TemporaryFile()
        # -noreset keeps the pointer where it is when the last client (an
        # xdotool) leaves.
        self.proc, self.display = start_server(
            "Xvfb", [binary, *([display] if display else []), "-noreset", "-nolisten", "tcp",
                     "-screen", "0", "1280x1024x24", *extra], self.log)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")[-2000:]

    def stop(self):
        stop_server(self.proc)


class Desktop:
    """Queries the server the way a user's other programs would."""

    def __init__(self, display, xdotool, xset, pointer_state):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self.xdotool = xdotool
        self.xset = xset
        self.pointer = XPointer(self.run, pointer_state, display)

    def run(self, *args):
        return run_client(self.env, *args)

    def location(self):
        """(x, y) from xdotool getmouselocation."""
        fields = dict(line.split("=", 1)
                      for line in self.run(self.xdotool, "getmouselocation", "--shell").split())
        return int(fields["X"]), int(fields["Y"])

    def state(self):
        """((x, y), (button 1, 2, 3 held)) from XQueryPointer."""
        return self.pointer.state()

    def wait_buttons(self, expected, what):
        """Waits until XQueryPointer shows exactly the X buttons expected held."""
        self.pointer.wait_buttons(expected, what)

    def prepare(self):
        # Acceleration would turn a packet's motion into more pixels than the
        # mouse reported; with it off, the pointer moves by exactly the sum.
        self.run(self.xset, "m", "1", "1")
        self.run(self.xdotool, "mousemove", str(START[0]), str(START[1]))
        wait_until(lambda: self.location() == START, what=f"the pointer at {START}")


def free_display():
    """A display number no server listens on, for a server started later."""
    for number in range(150 + os.getpid() % 200, 1000):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise TestFailure("no free X display number")


class Screens:
    """The X servers of one case, each with a Desktop querying it; all are
    stopped when the case ends, and their output shown when it fails."""

    def __init__(self, tools, pointer_state):
        self.tools = tools
        self.pointer_state = pointer_state
        self.servers = []

    def start(self, display=None, extra=()):
        """A new Xvfb, on a free display or the given one."""
        server = Xvfb(self.tools["Xvfb"], display, extra)
        self.servers.append(server)
        return server

    def desktop(self, server):
        """A Desktop on server, with the pointer still at START."""
        desktop = Desktop(server.display, self.tools["xdotool"], self.tools["xset"],
                          self.pointer_state)
        desktop.prepare()
        return desktop

    def report(self):
        return "\n".join(f"Xvfb on {server.display} said: {server.output()}"
                         for server in self.servers)

    def stop(self):
        for server in self.servers:
            server.stop()


@contextlib.contextmanager
def screens(args):
    """Yields (Screens,) for a case taking (args, screens)."""
    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool", "xset")}
    missing = [name for name, path in tools.items() if path is None]
    if missing:
        missing_fixture(f"cannot test against a real X server: {', '.join(missing)} not "
                        f"installed (scripts/install-deps.sh installs them)")
    x = Screens(tools, args.pointer_state)
    try:
        yield (x,)
    except TestFailure as failure:
        raise TestFailure(f"{failure}\n{x.report()}")
    finally:
        x.stop()


def start_x11_mouse(binary, device, display, env=None):
    return Mouse(binary, "--output", "x11", "--display", display, device, env=env)


@case
def motion_is_exact_and_buttons_map(args, x):
    desktop = x.desktop(x.start())
    # Small moves stay under any acceleration threshold, large ones over it.
    moves = [(30, 20), (-7, 11), (2, 1), (100, -50), (-1, -3), (254, 254)]
    expected = (START[0] + sum(dx for dx, _ in moves), START[1] + sum(dy for _, dy in moves))
    with PtyPair() as pty, start_x11_mouse(args.mscmouse, pty.path, desktop.display) as mouse:
        mouse.wait_ready()
        data = b"".join(encode_packet(dx, dy) for dx, dy in moves)
        # A click after the moves: once the server shows it pressed, every
        # motion before it has been processed.
        data += encode_packet(0, 0, LEFT)
        pty.write(data, chunks=[3, 4, 1, 7, 2, 9])
        desktop.wait_buttons((1, 0, 0), "left (driver mask 1) to press X button 1")
        location = desktop.location()
        check(location == expected,
              f"xdotool shows the pointer at {location}, expected {expected} "
              f"(start {START} plus {moves})")
        queried = desktop.state()[0]
        check(queried == expected, f"XQueryPointer shows {queried}, expected {expected}")

        pty.write(encode_packet(0, 0, 0))
        desktop.wait_buttons((0, 0, 0), "X button 1 to be released")
        pty.write(encode_packet(0, 0, MIDDLE))
        desktop.wait_buttons((0, 1, 0), "middle (driver mask 4) to press X button 2")
        pty.write(encode_packet(0, 0, RIGHT))
        desktop.wait_buttons((0, 0, 1), "right (driver mask 2) to press X button 3 alone")

        # Stopped with a button held: nothing may stay pressed.
        mouse.signal(signal.SIGTERM)
        code = mouse.wait()
        check(code == 0, f"SIGTERM: exit {code}, expected 0; stderr: {mouse.stderr_text()}")
        desktop.wait_buttons((0, 0, 0), "X button 3 to be released when mscmouse stops")


@case
def the_scroll_button_sends_wheel_buttons_and_still_clicks(args, x):
    """--scroll-button middle: held and moved, middle sends buttons 5 (down)
    and 6 (left), one press and release per wheel click, and moves nothing;
    pressed and released without moving it is button 2."""
    desktop = x.desktop(x.start())
    with Xi2Events(desktop.env) as xi2, PtyPair() as pty, \
            Mouse(args.mscmouse, "--output", "x11", "--display", desktop.display,
                  "--scroll-button", "middle", pty.path) as mouse:
        # The client is listening once it sees a warp.
        wait_until(lambda: (desktop.run(desktop.xdotool, "mousemove", "100", "100") or True) and
                   any(e["type"] == MOTION and at(e) == (100, 100) for e in xi2.core()),
                   what="the XI2 client listening")
        desktop.run(desktop.xdotool, "mousemove", str(START[0]), str(START[1]))
        start = len(xi2.wait_for("the warp back", lambda e: e["type"] == MOTION and
                                 at(e) == START))
        mouse.wait_ready()
        pty.write(b"".join(encode_packet(*p) for p in [
            (0, 0, MIDDLE), (0, 20, MIDDLE), (-20, 0, MIDDLE), (0, 0, 0),
            (0, 0, MIDDLE), (0, 0, 0), (0, 0, LEFT), (0, 0, 0)]))
        events = xi2.wait_for("the left click's release", lambda e: e["type"] ==
                              BUTTON_RELEASE and e["detail"] == "1", since=start)
        pressed = [e["detail"] for e in events if e["type"] == BUTTON_PRESS]
        check(pressed == ["5", "6", "2", "1"],
              f"buttons pressed {pressed}, expected 5 and 6 for the scroll, 2, then 1")
        location = desktop.location()
        check(location == START, f"the pointer moved to {location} while scrolling")


@case
def unplugged_mouse_releases_buttons(args, x):
    desktop = x.desktop(x.start())
    with PtyPair() as pty, start_x11_mouse(args.mscmouse, pty.path, desktop.display) as mouse:
        mouse.wait_ready()
        pty.write(encode_packet(0, 0, LEFT | RIGHT))
        desktop.wait_buttons((1, 0, 1), "left and right to be held")
        pty.close()
        code = mouse.wait()
        check(code == 1, f"device gone: exit {code}, expected 1; stderr: {mouse.stderr_text()}")
        desktop.wait_buttons((0, 0, 0), "buttons released when the serial device went away")


@case
def server_coming_back_with_reconnect(args, x):
    # A number of its own: -displayfd hands the lowest free one to the next
    # parallel test, which would take this display while it is down.
    server = x.start(free_display())
    desktop = x.desktop(server)
    with PtyPair() as pty, Mouse(args.mscmouse, "--output", "x11", "--display", desktop.display,
                                 "--reconnect", pty.path) as mouse:
        mouse.wait_ready()
        server.stop()
        mouse.wait_stderr("lost the connection to X display")
        check(mouse.proc.poll() is None,
              f"--reconnect: mscmouse exited {mouse.proc.poll()} when the server went away")
        # Clicks while no server is there go nowhere and must not stop it.
        pty.write(encode_packet(3, 3, LEFT) + encode_packet(0, 0, 0))
        x.start(desktop.display)
        desktop.prepare()
        mouse.wait_stderr("back")
        pty.write(encode_packet(-20, 15) + encode_packet(0, 0, RIGHT))
        desktop.wait_buttons((0, 0, 1), "right to press X button 3 on the new server")
        location = desktop.location()
        expected = (START[0] - 20, START[1] + 15)
        check(location == expected,
              f"on the new server the pointer is at {location}, expected {expected}")
        mouse.signal(signal.SIGTERM)
        code = mouse.wait()
        check(code == 0, f"SIGTERM: exit {code}, expected 0; stderr: {mouse.stderr_text()}")
        desktop.wait_buttons((0, 0, 0), "X button 3 released when mscmouse stops")


@case
def server_going_away(args, x):
    server = x.start()
    desktop = x.desktop(server)
    # The mouse stays still, so only watching the connection can notice.
    with PtyPair() as pty, start_x11_mouse(args.mscmouse, pty.path, desktop.display) as mouse:
        mouse.wait_ready()
        server.stop()
        code = mouse.wait()
        text = mouse.stderr_text()
        check(code == 1, f"X server gone: exit {code}, expected 1; stderr: {text}")
        check(desktop.display in text, f"the error does not name {desktop.display}: {text}")


@case
def no_server(args, x):
    display = free_display()
    with PtyPair() as pty:
        result = run(args.mscmouse, "--output", "x11", "--display", display, pty.path)
        check(result.returncode == 1 and display in result.stderr,
              f"no server on {display}: exit {result.returncode}, expected 1 with the display "
              f"named; stderr: {result.stderr}")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        result = run(args.mscmouse, "--output", "x11", pty.path, env=env)
        check(result.returncode == 1 and "DISPLAY" in result.stderr,
              f"no DISPLAY, no --display: exit {result.returncode}, expected 1 with DISPLAY "
              f"named; stderr: {result.stderr}")


@case
def server_without_xtest(args, x):
    server = x.start(extra=("-extension", "XTEST"))
    with PtyPair() as pty:
        result = run(args.mscmouse, "--output", "x11", "--display", server.display, pty.path)
    check(result.returncode == 1 and server.display in result.stderr
          and "XTest" in result.stderr,
          f"server without XTest: exit {result.returncode}, expected 1 naming XTest and "
          f"{server.display}; stderr: {result.stderr}")


@case
def no_x_connection_before_the_port_is_up(args, x):
    # A refused port must fail as a port, before any X connection is tried.
    display = free_display()
    with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path) as holder:
        holder.wait_ready()
        result = run(args.mscmouse, "--output", "x11", "--display", display, pty.path)
        check(result.returncode == 1 and "is busy" in result.stderr
              and "X display" not in result.stderr,
              f"busy port, no server: exit {result.returncode}; stderr: {result.stderr}")


@case
def server_that_stops_answering(args, x):
    # A stopped server never answers the release of a held button. One stop
    # signal still ends the run within a second, with the stats; a second
    # one during that clean-up ends it at once, before the stats.
    for stops in (1, 2):
        server = x.start()
        watcher = x.desktop(server)
        with PtyPair() as pty:
            before = pty.termios()
            with Mouse(args.mscmouse, "--output", "x11", "--display", server.display, "--stats",
                       pty.path) as mouse:
                mouse.wait_ready()
                pty.write(encode_packet(0, 0, LEFT))
                watcher.wait_buttons((1, 0, 0), "left to be held")
                server.proc.send_signal(signal.SIGSTOP)
                try:
                    mouse.signal(signal.SIGTERM)
                    started = time.monotonic()
                    if stops == 2:
                        time.sleep(0.1)
                        mouse.signal(signal.SIGTERM)
                    code = mouse.wait()
                    elapsed = time.monotonic() - started
                finally:
                    server.proc.send_signal(signal.SIGCONT)
                text = mouse.stderr_text()
                check(code == 0 and elapsed < 1.5 and ("bytes read" in text) == (stops == 1),
                      f"{stops} SIGTERM with the server stopped: exit {code} after "
                      f"{elapsed:.2f} s; stderr: {text}")
            after = pty.termios()
            check(after == before,
                  f"{stops} SIGTERM: line not restored:\nbefore {before}\nafter  {after}")
        server.stop()


@case
def display_absent_at_start_is_waited_for_with_reconnect(args, x):
    # Events while no server is there are dropped, and --count counts only
    # those the server got.
    display = free_display()
    with PtyPair() as pty, Mouse(args.mscmouse, "--output", "x11", "--display", display,
                                 "--reconnect", "--count", "2", "--stats", pty.path) as mouse:
        mouse.wait_stderr("waiting for the x11 output")
        mouse.wait_ready()
        pty.write(encode_packet(1, 1) * 3)
        time.sleep(0.5)  # read and dropped; a few retries, which must stay quiet
        desktop = x.desktop(x.start(display))
        mouse.wait_stderr("x11 output is ready")
        pty.write(encode_packet(12, -9) + encode_packet(5, 5))
        code = mouse.wait()
        text = mouse.stderr_text()
        check(code == 0 and text.count("waiting for the x11 output") == 1
              and "3 events were dropped" in text,
              f"exit {code}; the wait said once, 3 events dropped: {text}")
        expected = (START[0] + 17, START[1] - 4)
        wait_until(lambda: desktop.location() == expected,
                   what=f"the pointer at {expected} (moved by the two delivered events)")


if __name__ == "__main__":
    sys.exit(main(["--mscmouse", "--pointer-state"], fixture=screens))
