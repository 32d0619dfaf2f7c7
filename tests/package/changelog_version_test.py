#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""debian/changelog's newest entry carries the project's version, so a
version bump in CMakeLists.txt without a changelog entry fails the suite
and not only the package build."""

import re
import sys


def main():
    changelog, project_version = sys.argv[1], sys.argv[2]
    with open(changelog) as f:
        first = f.readline()
    match = re.match(r"^mscmouse \((?:\d+:)?([^)\s]+)\) ", first)
    if not match:
        print(f"FAILED: expected '{changelog}' to start 'mscmouse (VERSION) ...', found {first!r}")
        return 1
    # A Debian revision (after the last '-') is the packaging's own.
    upstream = match.group(1).rsplit("-", 1)[0]
    if upstream != project_version:
        print(f"FAILED: expected debian/changelog at the project's version {project_version}, "
              f"found {match.group(1)}: add an entry with dch -v {project_version}")
        return 1
    print(f"ok debian/changelog is at {match.group(1)}, the project at {project_version}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
