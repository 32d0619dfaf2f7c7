#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the test suite of a build with ctest and lists every test that
skipped itself, with the reason it gave.

ctest only counts skipped tests; on a build machine without a display or
without /dev/uinput the reader of the log needs to see which tests did not
run and why. Exit status: ctest's.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def reason(output):
    """The lines in which a test says why it skipped, or its last lines."""
    lines = [line.rstrip() for line in output.splitlines() if line.strip()]
    said = [line for line in lines if "skip" in line.lower() and "[  SKIPPED ]" not in line
            and "[==========]" not in line]
    # GoogleTest puts the message given to GTEST_SKIP on the line after "Skipped".
    for index, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped"):
            said.append(lines[index + 1])
    return said or lines[-3:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--jobs", type=int, default=1)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="mscmouse-ctest-") as work:
        junit = os.path.join(work, "results.xml")
        result = subprocess.run(["ctest", "--test-dir", args.build_dir, "--output-on-failure",
                                 "-j", str(args.jobs), "--timeout", "300",
                                 "--output-junit", junit], stdin=subprocess.DEVNULL)
        if not os.path.exists(junit):
            print(f"run_ctest: ctest wrote no results to {junit} (exit {result.returncode})")
            return result.returncode or 1
        cases = ET.parse(junit).getroot().iter("testcase")
        skipped = [case for case in cases if case.find("skipped") is not None]

    if skipped:
        print(f"\nrun_ctest: {len(skipped)} test(s) skipped themselves on this machine:")
        for case in skipped:
            out = case.find("system-out")
            print(f"  {case.get('name')}:")
            for line in reason(out.text if out is not None and out.text else ""):
                print(f"      {line}")
    else:
        print("\nrun_ctest: no test skipped itself")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
