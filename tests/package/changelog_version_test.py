#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The build takes its version from debian/changelog's newest entry, upstream
part only, so that every version a Debian rebuild or update writes there
still builds (a release candidate and a snapshot too), the programs say what
the package says, and the library's version gets the numbers; and the man
pages' date is the entry's.

Each case writes a one-entry changelog and asks cmake/changelog_version.cmake,
the code the build runs, for its version."""

import os
import subprocess
import sys
import tempfile

SIGNED = "Thu, 31 Dec 2026 09:00:00 +0000"


def entry(version, signed=SIGNED):
    return (f"mscmouse ({version}) unstable; urgency=medium\n\n  * A change.\n\n"
            f" -- A Maintainer <a@example.org>  {signed}\n")


# (name, version in the changelog, upstream version as the programs show it
# and its numbers, or None for refused)
CASES = [
    ("as released", "0.1.0", ("0.1.0", "0.1.0")),
    ("after dch, a new upstream version", "0.1.1", ("0.1.1", "0.1.1")),
    ("binNMU", "0.1.0+b1", ("0.1.0", "0.1.0")),
    ("stable update", "0.1.0+deb12u1", ("0.1.0", "0.1.0")),
    ("backport", "0.1.0~bpo12+1", ("0.1.0", "0.1.0")),
    ("stable update backported", "0.1.0+deb12u1~bpo11+1", ("0.1.0", "0.1.0")),
    ("security update of a native package", "0.1.0~deb12u2", ("0.1.0", "0.1.0")),
    ("epoch", "1:0.2.3", ("0.2.3", "0.2.3")),
    ("Debian revision", "0.1.0-2", ("0.1.0", "0.1.0")),
    ("binNMU of a revision", "0.1.0-1+b2", ("0.1.0", "0.1.0")),
    ("backport of a revision", "0.1.0-1~bpo12+1", ("0.1.0", "0.1.0")),
    ("two-digit parts", "10.20.30", ("10.20.30", "10.20.30")),
    ("release candidate", "0.2.0~rc1", ("0.2.0~rc1", "0.2.0")),
    ("release candidate with a revision", "0.2.0~rc1-1", ("0.2.0~rc1", "0.2.0")),
    ("snapshot before a release", "0.2.0~git20270102.7e62dd9",
     ("0.2.0~git20270102.7e62dd9", "0.2.0")),
    ("snapshot after a release", "0.1.0+git20270102.7e62dd9",
     ("0.1.0+git20270102.7e62dd9", "0.1.0")),
    ("binNMU of a snapshot", "0.1.0+git20270102.7e62dd9+b1",
     ("0.1.0+git20270102.7e62dd9", "0.1.0")),
    ("two parts only", "0.1", None),
    ("letters straight after the numbers", "0.2.0rc1", None),
    ("a separator and nothing after it", "0.2.0~", None),
]

# (name, signature date, the date the man pages carry)
DATES = [
    ("as date -R writes it", "Thu, 31 Dec 2026 09:00:00 +0000", "2026-12-31"),
    ("a day of one digit, padded", "Sat, 02 Jan 2027 03:00:00 +0000", "2027-01-02"),
    ("a day of one digit, unpadded", "Sat, 2 Jan 2027 03:00:00 +0100", "2027-01-02"),
]


def changelog_version(cmake, script, text, part="version"):
    with tempfile.NamedTemporaryFile("w", suffix=".changelog", delete=False) as f:
        f.write(text)
    try:
        result = subprocess.run([cmake, f"-DCHANGELOG={f.name}", f"-DPART={part}", "-P", script],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
    finally:
        os.unlink(f.name)
    return (result.stderr.strip() if result.returncode == 0 else None), result.stderr


def main():
    cmake, script, changelog, project_version = sys.argv[1:5]
    failures = []
    for name, debian, expected in CASES:
        found, said = changelog_version(cmake, script, entry(debian))
        numbers, said_too = changelog_version(cmake, script, entry(debian), "numbers")
        if (found, numbers) != (expected or (None, None)):
            failures.append(f"{name}: {debian} expected {expected or 'refused'}, "
                            f"found {found or 'refused'} and {numbers}: {said.strip()} "
                            f"{said_too.strip()}")
    for name, signed, expected in DATES:
        found, said = changelog_version(cmake, script, entry("0.1.0", signed), "date")
        if found != expected:
            failures.append(f"date {name}: {signed} expected {expected}, "
                            f"found {found or 'refused'}: {said.strip()}")
    found, said = changelog_version(cmake, script, "mscmouse 0.1.0 unstable\n")
    if found is not None or "expected its first line" not in said:
        failures.append(f"malformed first line: expected it refused with what it expects, "
                        f"found {found!r}: {said.strip()}")
    with open(changelog) as f:
        found, said = changelog_version(cmake, script, f.read())
    if found != project_version:
        failures.append(f"the build is at {project_version}, its changelog at {found}: "
                        f"configure again")
    for failure in failures:
        print(f"FAILED {failure}")
    print(f"changelog versions: {len(CASES) + len(DATES) + 2 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
