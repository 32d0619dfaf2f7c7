# SPDX-License-Identifier: MIT
"""What every kernel test shares: its command line, the guest kit, a work
folder, and the verdict: passed, failed, or skipped with the reason where
QEMU or the kernel cannot be had (under CI=true that is a failure)."""

import argparse
import os
import pathlib
import sys
import tempfile
import time
import traceback

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from mouse_pty import SKIPPED, check  # noqa: E402

import guest  # noqa: E402
import guest_kit  # noqa: E402


def check_equal(what, expected, actual):
    check(expected == actual, f"{what}:\n  expected: {expected!r}\n  actual:   {actual!r}")


def log(message):
    print(message, flush=True)


def main(stories, options=("--mscmouse", "--source-dir")):
    """Runs the story named on the command line: STORIES maps a name to a
    function taking (kit, args, workdir); OPTIONS are the ones it needs."""
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)
    parser.add_argument("--build-dir", help="the build tree, for cmake --install")
    parser.add_argument("story", choices=sorted(stories))
    args = parser.parse_args()
    started = time.monotonic()
    try:
        guest.qemu_binary()
        kit = guest_kit.fetch(log=log)
        with tempfile.TemporaryDirectory(prefix="msc-kernel-") as workdir:
            stories[args.story](kit, args, workdir)
    except guest_kit.Unavailable as error:
        if os.environ.get("CI") == "true":
            log(f"FAILED: the kernel tests cannot run here, and CI must run them: {error}")
            return 1
        log(f"SKIPPED: {error}")
        return SKIPPED
    except Exception:
        traceback.print_exc(file=sys.stdout)
        log(f"FAILED: {args.story} after {time.monotonic() - started:.1f} s")
        return 1
    log(f"passed: {args.story} in {time.monotonic() - started:.1f} s")
    return 0
