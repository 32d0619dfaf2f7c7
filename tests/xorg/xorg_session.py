# SPDX-License-Identifier: MIT
"""One real Xorg with its mice for a test case: the server from
xorg_fixture, a re-pluggable pty per mouse, and the checks every case makes
of the pointer. Skips where Xorg cannot run here, and fails instead where
fixtures are required."""

import contextlib
import os
import shutil
import tempfile

from case_runner import TestFailure, check, missing_fixture
from pty_fixture import LEFT, encode_packet
import xorg_fixture as xf

MAIN = "msc-main"
# No acceleration: the pointer then moves by exactly what the packets say.
# It is a common pointer option of the server, so this also shows that the
# server's own options reach the device.
FLAT = {"AccelerationProfile": "-1"}


class Session:
    """One Xorg with its mice. devices maps each Identifier to its options
    besides Device; plugged names the mice whose pty exists at start (a mouse
    not in devices is for a snippet); snippets(mice) gives the texts of the
    xorg.conf.d files."""

    def __init__(self, args, devices, plugged, snippets):
        missing = xf.why_xorg_cannot_run(args.module_dir)
        if missing:
            missing_fixture(f"no real Xorg: {missing}")
        self.args = args
        self.workdir = tempfile.mkdtemp(prefix="msc-xorg.")
        self.mice = {}
        configured = {}
        for name in {*devices, *plugged}:
            self.mice[name] = xf.LinkedPty(os.path.join(self.workdir, name))
            if name in plugged:
                self.mice[name].plug()
        for name, options in devices.items():
            # None: a section without Device, as a user might forget it.
            configured[name] = ({"Device": self.mice[name].link, **options}
                                if options is not None else {})
        self.server = xf.XorgServer(args.module_dir, configured, self.workdir,
                                    snippets(self.mice))
        self.pointer = xf.Pointer(self.server, args.pointer_state)

    def mouse(self, name=MAIN):
        return self.mice[name]

    def wait_reading(self, name=MAIN, count=1):
        return self.server.wait_log(f"{name}: reading {self.mice[name].link} at", count)

    def click_to_sync(self, name=MAIN):
        """A left click: once the server shows it, every earlier byte was read."""
        self.mice[name].write(encode_packet(0, 0, LEFT))
        self.pointer.wait_buttons((1, 0, 0), "the left click that follows the bytes")
        self.mice[name].write(encode_packet(0, 0, 0))
        self.pointer.wait_buttons((0, 0, 0), "the left click's release")

    def check_moves(self, moves, expected, name=MAIN, chunks=None):
        """Puts the pointer at START, writes the moves, and checks that the
        pointer then is exactly at expected."""
        self.pointer.warp()
        self.mice[name].write(b"".join(encode_packet(dx, dy) for dx, dy in moves), chunks)
        self.click_to_sync(name)
        where = self.pointer.state()[0]
        check(where == expected, f"{name}: the pointer is at {where}, expected {expected} "
              f"(start {xf.START} plus {moves})")

    def close(self):
        self.server.stop()
        for mouse in self.mice.values():
            mouse.unplug()
        shutil.rmtree(self.workdir, ignore_errors=True)


@contextlib.contextmanager
def session(args, devices=None, plugged=(MAIN,), snippets=lambda mice: []):
    current = Session(args, devices if devices is not None else {MAIN: FLAT}, plugged, snippets)
    try:
        yield current
    except TestFailure as failure:
        raise TestFailure(f"{failure}\n{current.server.report()}")
    finally:
        current.close()
