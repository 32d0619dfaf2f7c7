# SPDX-License-Identifier: MIT
"""The pseudo-terminals the end-to-end tests give mscmouse as a mouse's line.

Opens pty pairs, encodes Mouse Systems packets, starts mscmouse on a device
path, reads its JSON lines with a timeout, reads the line's termios, and
holds a line open as another program would. Standard library only.
"""

import json
import os
import select
import signal
import subprocess
import sys
import termios
import time

from case_runner import TIMEOUT, TestFailure, check, wait_until

LEFT, RIGHT, MIDDLE = 1, 2, 4  # the driver's button mask


def encode_packet(dx, dy, buttons=0):
    """Five bytes that the driver decodes to (dx, dy, buttons).

    dy is downward, as the driver reports it. Each axis is split in two
    halves of -127..127, so one packet carries up to 254 counts either way.
    """
    check(-254 <= dx <= 254 and -254 <= dy <= 254, f"movement out of range: {dx}, {dy}")
    header = 0x80
    if not buttons & LEFT:
        header |= 4
    if not buttons & MIDDLE:
        header |= 2
    if not buttons & RIGHT:
        header |= 1
    x1, y1 = dx // 2, (-dy) // 2
    x2, y2 = dx - x1, -dy - y1
    return bytes([header] + [v & 0xFF for v in (x1, y1, x2, y2)])


class PtyPair:
    """A pseudo-terminal: the test holds the master, mscmouse opens `path`."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)

    def write(self, data, chunks=None, pause=0.01):
        """Writes data, optionally cut into pieces of the given sizes."""
        if not chunks:
            os.write(self.master, data)
            return
        at = 0
        for size in chunks:
            if at >= len(data):
                break
            os.write(self.master, data[at:at + size])
            at += size
            time.sleep(pause)
        if at < len(data):
            os.write(self.master, data[at:])

    def termios(self):
        """The slave's termios (a pty master reports its slave's)."""
        return termios.tcgetattr(self.master)

    def close(self):
        if self.master >= 0:
            os.close(self.master)
            self.master = -1

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def catches(pid, signum):
    """True once process pid has a handler of its own for signum."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) >> (signum - 1) & 1)
    except OSError:
        pass
    return False


def end(proc):
    """Kills proc if it still runs, and reaps it: a case's clean-up, so that
    a failed check leaves no process behind."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()


def send_stop(proc, signum=signal.SIGTERM):
    """Sends signum to proc once proc handles it. Sent sooner, while the
    program is still starting (a second, under a sanitizer on a loaded
    machine), it would meet the default action and kill it."""
    wait_until(lambda: proc.poll() is not None or catches(proc.pid, signum),
               what=f"{proc.args[0]} to handle {signal.Signals(signum).name}")
    proc.send_signal(signum)


class LineReader:
    """Reads lines from a pipe with a timeout, keeping everything it read."""

    def __init__(self, fd):
        self.fd = fd
        self.buffer = b""
        self.lines = []
        self.eof = False

    def _fill(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return
        data = os.read(self.fd, 65536)
        if not data:
            self.eof = True
            return
        self.buffer += data
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            self.lines.append(line.decode("utf-8", "replace"))

    def readline(self, timeout=TIMEOUT):
        """Next unread line, or None at end of file or timeout."""
        deadline = time.monotonic() + timeout
        while not self.lines and not self.eof:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self._fill(left)
        return self.lines.pop(0) if self.lines else None

    def read_all(self, timeout=TIMEOUT):
        """Every remaining line up to end of file."""
        out = []
        while True:
            line = self.readline(timeout)
            if line is None:
                return out
            out.append(line)


class Mouse:
    """A running mscmouse with its stdout and stderr read line by line."""

    def __init__(self, binary, *args, env=None):
        self.args = [binary, *args]
        self.proc = subprocess.Popen(
            self.args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=env)
        self.out = LineReader(self.proc.stdout.fileno())
        self.err = LineReader(self.proc.stderr.fileno())
        self.stderr_lines = []

    def wait_stderr(self, text, timeout=TIMEOUT):
        """Reads stderr until a line containing text; returns that line."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.err.readline(max(deadline - time.monotonic(), 0))
            if line is None:
                raise TestFailure(
                    f"no stderr line containing {text!r} from {self.args}; "
                    f"stderr so far: {self.stderr_lines}")
            self.stderr_lines.append(line)
            if text in line:
                return line

    def wait_ready(self, timeout=TIMEOUT):
        """Waits for the line mscmouse prints once the device is enabled."""
        return self.wait_stderr("reading", timeout)

    def json_events(self, count, timeout=TIMEOUT):
        """The next count JSON events from stdout, as dicts."""
        events = []
        deadline = time.monotonic() + timeout
        while len(events) < count:
            line = self.out.readline(max(deadline - time.monotonic(), 0))
            if line is None:
                raise TestFailure(
                    f"got {len(events)} of {count} events from {self.args}: {events}; "
                    f"stderr: {self.stderr_lines + self.err.read_all(0.2)}")
            events.append(json.loads(line))
        return events

    def signal(self, signum=signal.SIGTERM):
        send_stop(self.proc, signum)

    def wait(self, timeout=TIMEOUT):
        """Exit code; also collects the rest of stderr into stderr_lines."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise TestFailure(f"{self.args} did not exit within {timeout} s")
        self.stderr_lines += self.err.read_all(1.0)
        return code

    def stderr_text(self):
        return "\n".join(self.stderr_lines)

    def kill(self):
        end(self.proc)
        self.proc.stdout.close()
        self.proc.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def start_mscmouse(binary, device, *args, env=None):
    """Starts `mscmouse --output json ARGS DEVICE`."""
    return Mouse(binary, "--output", "json", *args, device, env=env)


def events_only(events):
    """(dx, dy, buttons) triples, dropping the time stamps."""
    return [(e["dx"], e["dy"], e["buttons"]) for e in events]


def is_8n2(attrs, speed):
    """True when termios attrs show 8 data bits, 2 stop bits, no parity, speed."""
    cflag, ispeed, ospeed = attrs[2], attrs[4], attrs[5]
    return ((cflag & termios.CSIZE) == termios.CS8 and bool(cflag & termios.CSTOPB)
            and not cflag & termios.PARENB and ispeed == speed and ospeed == speed)


def run(binary, *args, timeout=TIMEOUT, env=None):
    """Runs to completion; returns CompletedProcess with text output."""
    return subprocess.run([binary, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout, env=env)


class LineHolder:
    """Another process that opens a line and never reads it, as a stray
    getty or a forgotten cat waiting on a terminal would; under the command
    name given (its /proc/PID/comm, bytes or text) when one is, and with
    locked holding the lock on it as mscmouse does."""

    def __init__(self, path, command=None, locked=False):
        renamed = [] if command is None else [os.fsdecode(command)]
        self.proc = subprocess.Popen(
            [sys.executable, "-c",
             "import fcntl, os, sys\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
             "if sys.argv[2] == 'locked':\n"
             "    fcntl.flock(fd, fcntl.LOCK_EX)\n"
             "if len(sys.argv) > 3:\n"
             "    open('/proc/self/comm', 'wb').write(os.fsencode(sys.argv[3]))\n"
             "print('open', flush=True)\n"
             "sys.stdin.read()\n", path, "locked" if locked else "open", *renamed],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(self.proc.stdout.readline() == "open\n", f"the holder could not open {path}")
        with open(f"/proc/{self.proc.pid}/comm", "rb") as f:
            self.command = os.fsdecode(f.read().rstrip(b"\n"))
        self.pid = self.proc.pid

    def named_in(self, text):
        return f"{self.pid} ({self.command}" in text and f"kill {self.pid}" in text

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()

