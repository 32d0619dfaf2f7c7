# SPDX-License-Identifier: MIT
"""What every kernel test shares: its command line, the guest kit, a work
folder, and the verdict: passed, failed, or skipped with the reason where
QEMU or the kernel kit cannot be had (a failure under MSC_REQUIRE_FIXTURES=1).
The kit is fetched once before the tests (scripts/test.sh); a test that
finds none skips at once with the fetch's cause instead of fetching again."""

import argparse
import pathlib
import sys
import tempfile
import time
import traceback

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from mouse_pty import SKIPPED, check, fixtures_required  # noqa: E402

import guest  # noqa: E402
import guest_kit  # noqa: E402


def check_equal(what, expected, actual):
    check(expected == actual, f"{what}:\n  expected: {expected!r}\n  actual:   {actual!r}")


def log(message):
    print(message, flush=True)


STORIES = {}


def story(function):
    """Makes function, taking (kit, args, workdir), a story of its file:
    CMake registers it as the test kernel_NAME (tests/kernel/CMakeLists.txt)."""
    STORIES[function.__name__] = function
    return function


def main(stories=STORIES):
    """Runs the story named on the command line."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--mscmouse", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", help="the build tree, for cmake --install")
    parser.add_argument("story", choices=sorted(stories))
    args = parser.parse_args()
    started = time.monotonic()
    try:
        guest.qemu_binary()
        kit = guest_kit.load()
        with tempfile.TemporaryDirectory(prefix="msc-kernel-") as workdir:
            stories[args.story](kit, args, workdir)
    except guest_kit.Unavailable as error:
        if fixtures_required():
            log(f"FAILED: MSC_REQUIRE_FIXTURES=1 and the kernel tests cannot run here: {error}")
            return 1
        log(f"SKIPPED: {error}")
        return SKIPPED
    except Exception:
        traceback.print_exc(file=sys.stdout)
        log(f"FAILED: {args.story} after {time.monotonic() - started:.1f} s")
        return 1
    log(f"passed: {args.story} in {time.monotonic() - started:.1f} s")
    return 0
