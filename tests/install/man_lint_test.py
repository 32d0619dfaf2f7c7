#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every man page the build writes is clean under mandoc's strictest lint:
a date mandoc cannot parse, a macro misused or an overlong line fails."""

import os
import shutil
import subprocess
import sys


def main():
    pages = sys.argv[1:]
    if not shutil.which("mandoc"):
        reason = "mandoc is not installed (scripts/install-deps.sh installs it)"
        if os.environ.get("MSC_REQUIRE_FIXTURES") == "1":
            print(f"FAILED: {reason}, and MSC_REQUIRE_FIXTURES=1")
            return 1
        print(f"skipped: {reason}")
        return 77
    failed = 0
    for page in pages:
        result = subprocess.run(["mandoc", "-T", "lint", "-W", "all", page],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
        said = (result.stdout + result.stderr).strip()
        if result.returncode != 0 or said:
            print(f"FAILED {os.path.basename(page)}: mandoc -T lint -W all says:\n{said}")
            failed += 1
        else:
            print(f"ok {os.path.basename(page)} is lint clean")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
