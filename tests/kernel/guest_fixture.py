# SPDX-License-Identifier: MIT
"""What every kernel case is given besides its options: the guest kit and a
work folder of its own, or a skip with the reason where QEMU or the kernel
kit cannot be had (a failure where fixtures are required). The kit is
fetched once before the tests (scripts/test.sh); a case that finds none
skips at once with the fetch's cause instead of fetching again."""

import contextlib
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from case_runner import missing_fixture  # noqa: E402

import guest  # noqa: E402
import guest_kit  # noqa: E402

# The options of a kernel file's cases: the program, the source tree (for
# the udev rule and the unit) and, for those that install, the build tree.
OPTIONS = ("--mscmouse", "--source-dir",
           ("--build-dir", {"help": "the build tree, for cmake --install"}))


def log(message):
    print(message, flush=True)


@contextlib.contextmanager
def guest_fixture(args):
    """Yields (kit, workdir) for a case taking (args, kit, workdir)."""
    try:
        guest.qemu_binary()
        kit = guest_kit.load()
    except guest_kit.Unavailable as error:
        missing_fixture(f"the kernel tests cannot run here: {error}")
    with tempfile.TemporaryDirectory(prefix="msc-kernel-") as workdir:
        yield kit, workdir
