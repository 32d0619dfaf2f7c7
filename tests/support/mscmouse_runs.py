# SPDX-License-Identifier: MIT
"""What the end-to-end tests of several modes share: the source tree, a set
of motions that covers one packet's range, another process holding a line,
and the environments that preload the line faults or tune AddressSanitizer."""

import os
import subprocess
import sys

from mouse_pty import LEFT, MIDDLE, RIGHT, check

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Every button combination and the extremes of one packet's movement.
MOTIONS = [(8, 5, 0), (-1, -1, LEFT), (254, -254, RIGHT), (-254, 254, MIDDLE),
           (0, 0, LEFT | RIGHT), (3, -7, LEFT | MIDDLE), (-100, 1, RIGHT | MIDDLE),
           (127, -128, LEFT | RIGHT | MIDDLE), (0, 0, 0)]


class LineHolder:
    """Another process that opens a line and never reads it, as a stray
    getty or a forgotten cat waiting on a terminal would; under the command
    name given (its /proc/PID/comm, bytes or text) when one is."""

    def __init__(self, path, command=None):
        renamed = [] if command is None else [os.fsdecode(command)]
        self.proc = subprocess.Popen(
            [sys.executable, "-c",
             "import os, sys\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
             "if len(sys.argv) > 2:\n"
             "    open('/proc/self/comm', 'wb').write(os.fsencode(sys.argv[2]))\n"
             "print('open', flush=True)\n"
             "sys.stdin.read()\n", path, *renamed],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(self.proc.stdout.readline() == "open\n", f"the holder could not open {path}")
        with open(f"/proc/{self.proc.pid}/comm", "rb") as f:
            self.command = os.fsdecode(f.read().rstrip(b"\n"))

    def named_in(self, text):
        return f"{self.proc.pid} ({self.command}" in text and f"kill {self.proc.pid}" in text

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


def asan_options(option):
    """This environment's ASAN_OPTIONS with OPTION added."""
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), option]))


def with_line_faults(args, **faults):
    """The environment that preloads tests/support/line_faults.c with faults."""
    env = dict(os.environ, LD_PRELOAD=args.line_faults, **faults)
    # A sanitized build checks that its runtime is loaded first.
    env["ASAN_OPTIONS"] = asan_options("verify_asan_link_order=0")
    return env
