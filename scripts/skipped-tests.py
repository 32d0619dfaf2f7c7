#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the tests ctest skipped, each with its reason in one line.

Usage: skipped-tests.py CTEST_OUTPUT LAST_TEST_LOG
CTEST_OUTPUT is what ctest printed (its "did not run" list names the
skipped tests); LAST_TEST_LOG is its Testing/Temporary/LastTest.log, which
holds each test's own output, where the test says why it skipped.
"""

import re
import sys


def skipped_names(ctest_output):
    return re.findall(r"^\s*\d+ - (\S+) \(Skipped\)\s*$", ctest_output, re.M)


def outputs(log):
    """Each test's output in the log, by test name."""
    found = {}
    pattern = (r'^\d+/\d+ Test: (\S+)\n.*?^Output:\n-+\n(.*?)^<end of output>')
    for name, text in re.findall(pattern, log, re.M | re.S):
        found[name] = text
    return found


def reason(output):
    """The line where a test says why it skipped: the line after GoogleTest's
    "file:line: Skipped", the rest of a line "SKIPPED: ..." or "skipped CASE: ...", else its last."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for at, line in enumerate(lines):
        if line.endswith(": Skipped") and at + 1 < len(lines):
            return lines[at + 1]
    for line in lines:
        said = re.match(r"(?:SKIPPED: |skipped \S+: )(.*)", line)
        if said:
            return said.group(1)
    return lines[-1] if lines else "(it printed nothing)"


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], errors="replace") as f:
        names = skipped_names(f.read())
    if not names:
        print("Every test ran: none was skipped.")
        return 0
    try:
        with open(sys.argv[2], errors="replace") as f:
            found = outputs(f.read())
    except OSError:
        found = {}
    print(f"Skipped, {len(names)} test{'s' if len(names) != 1 else ''}, with the reasons they gave:")
    for name in names:
        print(f"  {name}: {reason(found.get(name, ''))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
