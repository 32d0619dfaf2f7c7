# SPDX-License-Identifier: MIT
"""End-to-end test of mscmouse --demo: the built-in mouse through the real
driver, with no device.

Run one case: demo_test.py --mscmouse PATH CASE
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import case, check, main  # noqa: E402
from pty_fixture import run  # noqa: E402

@case
def prints_events_and_stats(args):
    result = run(args.mscmouse, "--demo", timeout=30)
    check(result.returncode == 0, f"demo exit {result.returncode}: {result.stderr}")
    lines = result.stdout.splitlines()
    check(len(lines) == 90 and all("buttons:" in line for line in lines),
          f"demo printed {len(lines)} event lines: {lines[:3]}")
    check("buttons: left" in result.stdout and "buttons: middle" in result.stdout,
          "demo should click")
    check("450 bytes read, 90 packets, 0 bytes skipped" in result.stderr,
          f"demo stats: {result.stderr}")


if __name__ == "__main__":
    sys.exit(main(["--mscmouse"]))
