# SPDX-License-Identifier: MIT
"""A real Xorg with the dummy video driver and mscmouse_drv.so from the build.

Each server gets its own config (one InputDevice section per mouse), its own
log file and a display it picks itself (-displayfd), with AutoAddDevices and
AutoEnableDevices off so that only the configured mice exist. The mice are
pseudo-terminals reached through symlinks, as a user names /dev/ttyS0 or a
/dev/serial/by-id link. Standard library only.
"""

import fcntl
import os
import shutil
import subprocess
import tempfile

from case_runner import TIMEOUT, TestFailure, check, wait_until
from pty_fixture import PtyPair
from x_display import XPointer, run_client, start_server, stop_server

TIOCVHANGUP = 0x5437  # <asm-generic/ioctls.h>; Python's termios lacks it
# /proc/net/unix's St of a connected socket; the server's listening ones,
# and any it made and never connected, are 01.
UNIX_CONNECTED = "03"
START = (400, 300)  # where the cases put the pointer before they move it
SCREEN = (1024, 768)

CONFIG_HEAD = """\
Section "ServerFlags"
  Option "AutoAddDevices" "off"
  Option "AutoEnableDevices" "off"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "{width}x{height}"
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
EndSection
"""


def why_xorg_cannot_run(module_dir):
    """Why a real Xorg with the module cannot be run here, or None when it can."""
    if not os.path.exists(os.path.join(module_dir, "mscmouse_drv.so")):
        return ("mscmouse_drv.so was not built: the X server SDK is missing "
                "(scripts/install-deps.sh installs xserver-xorg-dev)")
    if shutil.which("Xorg") is None:
        return "Xorg is not installed (scripts/install-deps.sh installs xserver-xorg-core)"
    if not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        return "the dummy video driver is not installed (xserver-xorg-video-dummy)"
    for tool in ("xinput", "xdotool"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/install-deps.sh installs it)"
    if os.geteuid() != 0:
        return "Xorg without a console needs root here"
    return None


def server_env(module_dir):
    """Xorg's environment. A module from a sanitized build needs the
    sanitizers' runtimes loaded before everything else in the server, which
    itself is not built with them; the server's own allocations, never freed
    at exit, are not the module's leaks."""
    module = os.path.join(module_dir, "mscmouse_drv.so")
    if not os.path.exists(module):
        return None
    linked = subprocess.run(["ldd", module], capture_output=True, text=True).stdout
    runtimes = [line.split("=>")[1].split()[0] for line in linked.splitlines()
                if "=>" in line and ("libasan" in line or "libubsan" in line)]
    if not runtimes:
        return None
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, LD_PRELOAD=" ".join(runtimes),
                ASAN_OPTIONS=":".join(filter(None, [options, "detect_leaks=0"])))


def input_section(identifier, options):
    lines = [f'Section "InputDevice"', f'  Identifier "{identifier}"', '  Driver "mscmouse"',
             '  Option "AutoServerLayout" "on"']
    lines += [f'  Option "{name}" "{value}"' for name, value in options.items()]
    return "\n".join(lines + ["EndSection", ""])


class LinkedPty:
    """A pseudo-terminal the module reaches through a symlink, re-pluggable:
    plug() makes a new pty, points the link at it and closes the one before,
    unplug() removes the link and closes the test's end, which is a hang-up
    for the reader."""

    def __init__(self, link):
        self.link = link
        self.pty = None

    def plug(self):
        # The new pty is linked before the old one closes: a reader that
        # sees the hang-up finds the link already pointing at the new one,
        # never missing (closing a pty a reader holds can take a while).
        old = self.pty
        self.pty = PtyPair()
        self.found = self.pty.termios()  # the line as the module finds it
        tmp = self.link + ".new"
        os.symlink(self.pty.path, tmp)
        os.replace(tmp, self.link)
        if old is not None:
            old.close()
        return self.pty

    def unplug(self):
        if self.pty is not None:
            # The link goes first, as an unplugged adapter's node does: a
            # link left to a closed pty would soon lead to another
            # program's, once the number is free again.
            if os.path.islink(self.link):
                os.unlink(self.link)
            self.pty.close()
            self.pty = None

    def hang_up(self):
        """The kernel's hang-up of the line (TIOCVHANGUP, root only): every
        reader's descriptor reads end of file; the node stays and opens
        again."""
        line = os.open(self.pty.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.ioctl(line, TIOCVHANGUP)
        finally:
            os.close(line)

    def write(self, data, chunks=None):
        self.pty.write(data, chunks)

    def termios(self):
        return self.pty.termios()


class XorgServer:
    """Xorg on a display of its own; devices maps Identifier to its options."""

    def __init__(self, module_dir, devices, workdir, snippets=()):
        """snippets: texts of xorg.conf.d files, read from a -configdir."""
        self.workdir = workdir
        self.config = os.path.join(workdir, "xorg.conf")
        self.log_path = os.path.join(workdir, "Xorg.log")
        with open(self.config, "w") as out:
            out.write(CONFIG_HEAD.format(width=SCREEN[0], height=SCREEN[1]))
            for identifier, options in devices.items():
                out.write(input_section(identifier, options))
        configdir = os.path.join(workdir, "xorg.conf.d")
        os.mkdir(configdir)
        for number, text in enumerate(snippets):
            with open(os.path.join(configdir, f"{50 + number}-snippet.conf"), "w") as out:
                out.write(text)
        self.output = tempfile.TemporaryFile()
        self.proc, self.display = start_server(
            "Xorg", ["Xorg", "-config", self.config, "-configdir", configdir, "-modulepath",
                     f"{os.path.abspath(module_dir)},/usr/lib/xorg/modules", "-logfile",
                     self.log_path,
                     "-noreset", "-nolisten", "tcp", "-keeptty", "-novtswitch"],
            self.output, cwd=workdir, env=server_env(module_dir))
        self.env = dict(os.environ, DISPLAY=self.display)

    def running(self):
        return self.proc.poll() is None

    def log(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def log_lines(self, text):
        return [line for line in self.log().splitlines() if text in line]

    def wait_log(self, text, count=1, timeout=TIMEOUT):
        """Waits until count log lines contain text; returns those lines."""
        try:
            return wait_until(lambda: len(self.log_lines(text)) >= count and
                              self.log_lines(text), timeout=timeout,
                              what=f"{count} Xorg log line(s) with {text!r}")
        except TestFailure:
            self.check_running()
            raise

    def check_running(self):
        check(self.running(), f"Xorg exited with {self.proc.poll()}")

    def descriptors(self):
        """What each of the server's descriptors leads to, sorted."""
        fds = f"/proc/{self.proc.pid}/fd"
        targets = []
        for fd in os.listdir(fds):
            try:
                targets.append(os.readlink(os.path.join(fds, fd)))
            except FileNotFoundError:
                pass  # closed while listed
        return sorted(targets)

    def client_connections(self):
        """The server's ends of client connections still open. A client
        that has exited keeps its end open until the server's main loop
        reads the end of file, which a loaded machine delays."""
        connected = set()
        with open("/proc/net/unix") as table:
            next(table)  # Num RefCount Protocol Flags Type St Inode Path
            for row in table:
                fields = row.split()
                if fields[5] == UNIX_CONNECTED:
                    connected.add(f"socket:[{fields[6]}]")
        return [target for target in self.descriptors() if target in connected]

    def client(self, *args):
        return run_client(self.env, *args)

    def report(self):
        """What to show when a case fails: the server's own log."""
        log = self.log()
        if log:
            return f"--- Xorg log {self.log_path} ---\n{log}"
        self.output.seek(0)
        said = self.output.read().decode("utf-8", "replace")
        return f"--- Xorg wrote no log; its output ---\n{said}"

    def stop(self):
        stop_server(self.proc)


class Pointer(XPointer):
    """The server's pointer as independent clients see it, and xdotool to
    put it somewhere."""

    def __init__(self, server, pointer_state):
        super().__init__(server.client, pointer_state, server.display)
        self.server = server

    def warp(self, where=START):
        self.server.client("xdotool", "mousemove", str(where[0]), str(where[1]))
        wait_until(lambda: self.state()[0] == where, what=f"the pointer at {where}")
