#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every man page the build writes is clean under mandoc's strictest lint:
a date mandoc cannot parse, a macro misused or an overlong line fails."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, main, missing_fixture  # noqa: E402


@case
def man_pages_lint_clean(args):
    if not shutil.which("mandoc"):
        missing_fixture("mandoc is not installed (scripts/install-deps.sh installs it)")
    said = {}
    for page in args.page:
        result = subprocess.run(["mandoc", "-T", "lint", "-W", "all", page],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
        lint = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or lint:
            said[os.path.basename(page)] = lint
        else:
            print(f"{os.path.basename(page)} is lint clean")
    check(not said, "mandoc -T lint -W all says:\n" +
          "\n".join(f"{page}:\n{lint}" for page, lint in said.items()))


if __name__ == "__main__":
    sys.exit(main([("--page", {"action": "append", "required": True,
                               "help": "a man page the build wrote; once for each"})]))
