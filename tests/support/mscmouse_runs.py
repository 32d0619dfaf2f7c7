# SPDX-License-Identifier: MIT
"""What the end-to-end tests of several modes share: the source tree, a set
of motions that covers one packet's range, and the environments that
preload the line faults or tune AddressSanitizer."""

import os

from pty_fixture import LEFT, MIDDLE, RIGHT

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Every button combination and the extremes of one packet's movement.
MOTIONS = [(8, 5, 0), (-1, -1, LEFT), (254, -254, RIGHT), (-254, 254, MIDDLE),
           (0, 0, LEFT | RIGHT), (3, -7, LEFT | MIDDLE), (-100, 1, RIGHT | MIDDLE),
           (127, -128, LEFT | RIGHT | MIDDLE), (0, 0, 0)]


def asan_options(option):
    """This environment's ASAN_OPTIONS with OPTION added."""
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), option]))


def with_line_faults(args, **faults):
    """The environment that preloads tests/support/line_faults.c with faults."""
    env = dict(os.environ, LD_PRELOAD=args.line_faults, **faults)
    # A sanitized build checks that its runtime is loaded first.
    env["ASAN_OPTIONS"] = asan_options("verify_asan_link_order=0")
    return env
