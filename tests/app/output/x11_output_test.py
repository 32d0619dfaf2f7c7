#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""mscmouse --output x11 against a real X server.

Starts Xvfb on a free display, switches pointer acceleration off, feeds known
packets to mscmouse on a pseudo-terminal and checks with independent clients
(xdotool, and x_pointer_state's XQueryPointer) that the pointer moved by
exactly the packets' sum and that buttons were pressed and released.
Exit 77 (skipped) only outside CI (CI=true or MSC_REQUIRE_FIXTURES=1) when Xvfb
or xdotool is not installed.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
import mouse_pty as mp  # noqa: E402
from x_display import XPointer, run_client, start_server, stop_server  # noqa: E402

SKIPPED = 77
START = (400, 300)
DESKTOP_TOOLS = []  # xdotool, xset, x_pointer_state: what a Desktop queries with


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
        mp.wait_until(lambda: self.location() == START, what=f"the pointer at {START}")


def start_x11_mouse(binary, device, display, env=None):
    return mp.Mouse(binary, "--output", "x11", "--display", display, device, env=env)


def test_motion_is_exact_and_buttons_map(binary, desktop):
    # Small moves stay under any acceleration threshold, large ones over it.
    moves = [(30, 20), (-7, 11), (2, 1), (100, -50), (-1, -3), (254, 254)]
    expected = (START[0] + sum(dx for dx, _ in moves), START[1] + sum(dy for _, dy in moves))
    with mp.PtyPair() as pty, start_x11_mouse(binary, pty.path, desktop.display) as mouse:
        mouse.wait_ready()
        data = b"".join(mp.encode_packet(dx, dy) for dx, dy in moves)
        # A click after the moves: once the server shows it pressed, every
        # motion before it has been processed.
        data += mp.encode_packet(0, 0, mp.LEFT)
        pty.write(data, chunks=[3, 4, 1, 7, 2, 9])
        desktop.wait_buttons((1, 0, 0), "left (driver mask 1) to press X button 1")
        location = desktop.location()
        mp.check(location == expected,
                 f"xdotool shows the pointer at {location}, expected {expected} "
                 f"(start {START} plus {moves})")
        queried = desktop.state()[0]
        mp.check(queried == expected, f"XQueryPointer shows {queried}, expected {expected}")

        pty.write(mp.encode_packet(0, 0, 0))
        desktop.wait_buttons((0, 0, 0), "X button 1 to be released")
        pty.write(mp.encode_packet(0, 0, mp.MIDDLE))
        desktop.wait_buttons((0, 1, 0), "middle (driver mask 4) to press X button 2")
        pty.write(mp.encode_packet(0, 0, mp.RIGHT))
        desktop.wait_buttons((0, 0, 1), "right (driver mask 2) to press X button 3 alone")

        # Stopped with a button held: nothing may stay pressed.
        mouse.signal(signal.SIGTERM)
        code = mouse.wait()
        mp.check(code == 0, f"SIGTERM: exit {code}, expected 0; stderr: {mouse.stderr_text()}")
        desktop.wait_buttons((0, 0, 0), "X button 3 to be released when mscmouse stops")


def test_unplugged_mouse_releases_buttons(binary, desktop):
    with mp.PtyPair() as pty, start_x11_mouse(binary, pty.path, desktop.display) as mouse:
        mouse.wait_ready()
        pty.write(mp.encode_packet(0, 0, mp.LEFT | mp.RIGHT))
        desktop.wait_buttons((1, 0, 1), "left and right to be held")
        pty.close()
        code = mouse.wait()
        mp.check(code == 1, f"device gone: exit {code}, expected 1; stderr: {mouse.stderr_text()}")
        desktop.wait_buttons((0, 0, 0), "buttons released when the serial device went away")


def test_server_coming_back(binary, desktop, servers):
    with mp.PtyPair() as pty, mp.Mouse(binary, "--output", "x11", "--display", desktop.display,
                                       "--reconnect", pty.path) as mouse:
        mouse.wait_ready()
        servers[0].stop()
        mouse.wait_stderr("lost the connection to X display")
        mp.check(mouse.proc.poll() is None,
                 f"--reconnect: mscmouse exited {mouse.proc.poll()} when the server went away")
        # Clicks while no server is there go nowhere and must not stop it.
        pty.write(mp.encode_packet(3, 3, mp.LEFT) + mp.encode_packet(0, 0, 0))
        servers[0] = Xvfb(servers[0].binary, desktop.display)
        desktop.prepare()
        mouse.wait_stderr("back")
        pty.write(mp.encode_packet(-20, 15) + mp.encode_packet(0, 0, mp.RIGHT))
        desktop.wait_buttons((0, 0, 1), "right to press X button 3 on the new server")
        location = desktop.location()
        expected = (START[0] - 20, START[1] + 15)
        mp.check(location == expected,
                 f"on the new server the pointer is at {location}, expected {expected}")
        mouse.signal(signal.SIGTERM)
        code = mouse.wait()
        mp.check(code == 0, f"SIGTERM: exit {code}, expected 0; stderr: {mouse.stderr_text()}")
        desktop.wait_buttons((0, 0, 0), "X button 3 released when mscmouse stops")


def test_server_going_away(binary, desktop, xvfb):
    # The mouse stays still, so only watching the connection can notice.
    with mp.PtyPair() as pty, start_x11_mouse(binary, pty.path, desktop.display) as mouse:
        mouse.wait_ready()
        xvfb.stop()
        code = mouse.wait()
        text = mouse.stderr_text()
        mp.check(code == 1, f"X server gone: exit {code}, expected 1; stderr: {text}")
        mp.check(desktop.display in text, f"the error does not name {desktop.display}: {text}")


def test_no_server(binary, display):
    with mp.PtyPair() as pty:
        result = mp.run(binary, "--output", "x11", "--display", display, pty.path)
        mp.check(result.returncode == 1 and display in result.stderr,
                 f"no server on {display}: exit {result.returncode}, expected 1 with the display "
                 f"named; stderr: {result.stderr}")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        result = mp.run(binary, "--output", "x11", pty.path, env=env)
        mp.check(result.returncode == 1 and "DISPLAY" in result.stderr,
                 f"no DISPLAY, no --display: exit {result.returncode}, expected 1 with DISPLAY "
                 f"named; stderr: {result.stderr}")


def test_no_connection_before_the_port_is_up(binary, display):
    # A refused port must fail as a port, before any X connection is tried.
    with mp.PtyPair() as pty, mp.start_mscmouse(binary, pty.path) as holder:
        holder.wait_ready()
        result = mp.run(binary, "--output", "x11", "--display", display, pty.path)
        mp.check(result.returncode == 1 and "is busy" in result.stderr
                 and "X display" not in result.stderr,
                 f"busy port, no server: exit {result.returncode}; stderr: {result.stderr}")


def test_server_that_stops_answering(binary, xvfb_binary):
    # A stopped server never answers the release of a held button. One stop
    # signal still ends the run within a second, with the stats; a second
    # one during that clean-up ends it at once, before the stats.
    for stops in (1, 2):
        server = Xvfb(xvfb_binary)
        try:
            watcher = Desktop(server.display, *DESKTOP_TOOLS)
            watcher.prepare()
            with mp.PtyPair() as pty:
                before = pty.termios()
                with mp.Mouse(binary, "--output", "x11", "--display", server.display, "--stats",
                              pty.path) as mouse:
                    mouse.wait_ready()
                    pty.write(mp.encode_packet(0, 0, mp.LEFT))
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
                    mp.check(code == 0 and elapsed < 1.5 and ("bytes read" in text) == (stops == 1),
                             f"{stops} SIGTERM with the server stopped: exit {code} after "
                             f"{elapsed:.2f} s; stderr: {text}")
                after = pty.termios()
                mp.check(after == before,
                         f"{stops} SIGTERM: line not restored:\nbefore {before}\nafter  {after}")
        finally:
            server.stop()


def free_display():
    """A display number no server listens on, for a server started later."""
    for number in range(150 + os.getpid() % 200, 1000):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise mp.TestFailure("no free X display number")


def test_display_absent_at_start_is_waited_for(binary, xvfb_binary):
    # Events while no server is there are dropped, and --count counts only
    # those the server got.
    display = free_display()
    with mp.PtyPair() as pty, mp.Mouse(binary, "--output", "x11", "--display", display,
                                       "--reconnect", "--count", "2", "--stats",
                                       pty.path) as mouse:
        mouse.wait_stderr("waiting for the x11 output")
        mouse.wait_ready()
        pty.write(mp.encode_packet(1, 1) * 3)
        time.sleep(0.5)  # read and dropped; a few retries, which must stay quiet
        server = Xvfb(xvfb_binary, display)
        try:
            desktop = Desktop(display, *DESKTOP_TOOLS)
            desktop.prepare()
            mouse.wait_stderr("x11 output is ready")
            pty.write(mp.encode_packet(12, -9) + mp.encode_packet(5, 5))
            code = mouse.wait()
            text = mouse.stderr_text()
            mp.check(code == 0 and text.count("waiting for the x11 output") == 1
                     and "3 events were dropped" in text,
                     f"exit {code}; the wait said once, 3 events dropped: {text}")
            expected = (START[0] + 17, START[1] - 4)
            mp.wait_until(lambda: desktop.location() == expected,
                          what=f"the pointer at {expected} (moved by the two delivered events)")
        finally:
            server.stop()


def test_server_without_xtest(binary, xvfb_binary):
    server = Xvfb(xvfb_binary, extra=("-extension", "XTEST"))
    try:
        with mp.PtyPair() as pty:
            result = mp.run(binary, "--output", "x11", "--display", server.display, pty.path)
        mp.check(result.returncode == 1 and server.display in result.stderr
                 and "XTest" in result.stderr,
                 f"server without XTest: exit {result.returncode}, expected 1 naming XTest and "
                 f"{server.display}; stderr: {result.stderr}")
    finally:
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mscmouse", required=True)
    parser.add_argument("--pointer-state", required=True)
    args = parser.parse_args()

    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool", "xset")}
    missing = [name for name, path in tools.items() if path is None]
    if missing:
        print(f"cannot test against a real X server: {', '.join(missing)} not installed "
              f"(scripts/install-deps.sh installs them)")
        return 1 if os.environ.get("CI") == "true" or mp.fixtures_required() else SKIPPED

    DESKTOP_TOOLS[:] = [tools["xdotool"], tools["xset"], args.pointer_state]
    # A list, so the case that restarts the server can replace it.
    servers = [Xvfb(tools["Xvfb"])]
    try:
        desktop = Desktop(servers[0].display, tools["xdotool"], tools["xset"], args.pointer_state)
        cases = [
            ("motion is exact and buttons map",
             lambda: test_motion_is_exact_and_buttons_map(args.mscmouse, desktop)),
            ("unplugged mouse releases buttons",
             lambda: test_unplugged_mouse_releases_buttons(args.mscmouse, desktop)),
            ("server coming back with --reconnect",
             lambda: test_server_coming_back(args.mscmouse, desktop, servers)),
            ("server going away", lambda: test_server_going_away(args.mscmouse, desktop, servers[0])),
            ("no server", lambda: test_no_server(args.mscmouse, desktop.display)),
            ("server without XTest", lambda: test_server_without_xtest(args.mscmouse, tools["Xvfb"])),
            ("no X connection before the port is up",
             lambda: test_no_connection_before_the_port_is_up(args.mscmouse, free_display())),
            ("server that stops answering",
             lambda: test_server_that_stops_answering(args.mscmouse, tools["Xvfb"])),
            ("display absent at start, with --reconnect",
             lambda: test_display_absent_at_start_is_waited_for(args.mscmouse, tools["Xvfb"])),
        ]
        for name, case in cases:
            if servers[0].proc.poll() is None:
                desktop.prepare()
            try:
                case()
            except mp.TestFailure as failure:
                print(f"FAILED {name}: {failure}")
                print(f"Xvfb said: {servers[0].output()}")
                return 1
            print(f"ok {name}")
    finally:
        servers[0].stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
