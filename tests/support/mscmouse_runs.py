# SPDX-License-Identifier: MIT
"""What the end-to-end tests of several modes share: the source tree, a set
of motions that covers one packet's range, streams that are no Mouse Systems
mouse, the simulated mouse on a pty of its own, and the environments that preload the line faults or tune
AddressSanitizer."""

import os
import subprocess

from case_runner import check
from pty_fixture import LEFT, MIDDLE, RIGHT

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Every button combination and the extremes of one packet's movement.
MOTIONS = [(8, 5, 0), (-1, -1, LEFT), (254, -254, RIGHT), (-254, 254, MIDDLE),
           (0, 0, LEFT | RIGHT), (3, -7, LEFT | MIDDLE), (-100, 1, RIGHT | MIDDLE),
           (127, -128, LEFT | RIGHT | MIDDLE), (0, 0, 0)]

# Streams that are no Mouse Systems mouse at 1200 baud: what mscmouse-sim
# --mouse-baud 2400 gives a reader at 1200 baud, and what mscmouse-sim
# --protocol microsoft gives one at 1200 8N2 (its "M" first).
TOO_FAST = bytes.fromhex(
    "e9ce2ea9a98988298e8e8988280000a9a829efeec9ce2ea888e9c92900e9a9a8280000a98f2f89a9e9c828"
    "0000898e2ecfaf00002ea9a9e9e92900e900002fa9a989af2f0000a9a929e8e989af2fefef000028000000")
MICROSOFT = bytes.fromhex(
    "cd00970000d3000000cb00003d00d70000004b00000000a5b600000000d531000d000000a6b60000880d00"
    "000000000000d256000000000000000000e90000000001000000000011c6da31000000d6560000000000d7")
# A wrong rate on real hardware: headers now and then, so packets with
# random buttons, among bytes that are passed over.
HEADERS_IN_NOISE = bytes([0x85, 0x40, 0x91, 0x11, 0x22, 0x33, 0x81, 0x7f]) * 12


def asan_options(option):
    """This environment's ASAN_OPTIONS with OPTION added."""
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), option]))


def with_line_faults(args, **faults):
    """The environment that preloads tests/support/line_faults.c with faults."""
    env = dict(os.environ, LD_PRELOAD=args.line_faults, **faults)
    # A sanitized build checks that its runtime is loaded first.
    env["ASAN_OPTIONS"] = asan_options("verify_asan_link_order=0")
    return env


class Sim:
    """mscmouse-sim on a new pseudo-terminal, playing until stopped."""

    def __init__(self, binary, *options):
        self.proc = subprocess.Popen([binary, "--repeat", "0", *options],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.path = self.proc.stdout.readline().strip()
        check(self.path.startswith("/dev/"), f"mscmouse-sim printed {self.path!r}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
