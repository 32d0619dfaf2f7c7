#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The build takes its version from debian/changelog's newest entry, upstream
part only, so that every version a Debian rebuild or update writes there
still builds, and the programs say what the package says.

Each case writes a one-entry changelog and asks cmake/changelog_version.cmake,
the code the build runs, for its version."""

import os
import subprocess
import sys
import tempfile

ENTRY_TAIL = (") unstable; urgency=medium\n\n  * A change.\n\n"
              " -- A Maintainer <a@example.org>  Thu, 31 Dec 2026 09:00:00 +0000\n")
CASES = [  # (name, version in the changelog, upstream version or None for refused)
    ("as released", "0.1.0", "0.1.0"),
    ("after dch, a new upstream version", "0.1.1", "0.1.1"),
    ("binNMU", "0.1.0+b1", "0.1.0"),
    ("stable update", "0.1.0+deb12u1", "0.1.0"),
    ("backport", "0.1.0~bpo12+1", "0.1.0"),
    ("stable update backported", "0.1.0+deb12u1~bpo11+1", "0.1.0"),
    ("security update of a native package", "0.1.0~deb12u2", "0.1.0"),
    ("epoch", "1:0.2.3", "0.2.3"),
    ("Debian revision", "0.1.0-2", "0.1.0"),
    ("binNMU of a revision", "0.1.0-1+b2", "0.1.0"),
    ("backport of a revision", "0.1.0-1~bpo12+1", "0.1.0"),
    ("two-digit parts", "10.20.30", "10.20.30"),
    ("pre-release, which CMake cannot express", "0.2.0~rc1", None),
    ("two parts only", "0.1", None),
]


def changelog_version(cmake, script, text):
    with tempfile.NamedTemporaryFile("w", suffix=".changelog", delete=False) as f:
        f.write(text)
    try:
        result = subprocess.run([cmake, f"-DCHANGELOG={f.name}", "-P", script],
                                capture_output=True, text=True, stdin=subprocess.DEVNULL)
    finally:
        os.unlink(f.name)
    return (result.stderr.strip() if result.returncode == 0 else None), result.stderr


def main():
    cmake, script, changelog, project_version = sys.argv[1:5]
    failures = []
    for name, debian, expected in CASES:
        found, said = changelog_version(cmake, script, f"mscmouse ({debian}{ENTRY_TAIL}")
        if found != expected:
            failures.append(f"{name}: {debian} expected {expected or 'refused'}, "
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
    print(f"changelog versions: {len(CASES) + 2 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
