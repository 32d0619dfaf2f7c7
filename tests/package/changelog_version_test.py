#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The build takes its version from debian/changelog's newest entry, upstream
part only, so that every version a Debian rebuild or update writes there
still builds (a release candidate and a snapshot too), the programs say what
the package says, and the library's version gets the numbers; and the man
pages' date is the entry's.

Each row writes a one-entry changelog and asks cmake/changelog_version.cmake,
the code the build runs, for its version."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, main  # noqa: E402

SIGNED = "Thu, 31 Dec 2026 09:00:00 +0000"


def entry(version, signed=SIGNED):
    return (f"mscmouse ({version}) unstable; urgency=medium\n\n  * A change.\n\n"
            f" -- A Maintainer <a@example.org>  {signed}\n")


# (name, version in the changelog, upstream version as the programs show it
# and its numbers, or None for refused)
VERSIONS = [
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


@case
def upstream_part_of_every_debian_version_form(args):
    wrong = []
    for name, debian, expected in VERSIONS:
        found, said = changelog_version(args.cmake, args.script, entry(debian))
        numbers, said_too = changelog_version(args.cmake, args.script, entry(debian), "numbers")
        if (found, numbers) != (expected or (None, None)):
            wrong.append(f"{name}: {debian} expected {expected or 'refused'}, "
                         f"found {found or 'refused'} and {numbers}: {said.strip()} "
                         f"{said_too.strip()}")
    check(not wrong, "\n".join(wrong))


@case
def the_man_pages_date_is_the_entrys(args):
    wrong = []
    for name, signed, expected in DATES:
        found, said = changelog_version(args.cmake, args.script, entry("0.1.0", signed), "date")
        if found != expected:
            wrong.append(f"date {name}: {signed} expected {expected}, "
                         f"found {found or 'refused'}: {said.strip()}")
    check(not wrong, "\n".join(wrong))


@case
def a_malformed_first_line_is_refused_with_what_it_expects(args):
    found, said = changelog_version(args.cmake, args.script, "mscmouse 0.1.0 unstable\n")
    check(found is None and "expected its first line" in said,
          f"malformed first line: expected it refused with what it expects, found {found!r}: "
          f"{said.strip()}")


@case
def the_build_is_at_its_changelogs_version(args):
    with open(args.changelog) as f:
        found, said = changelog_version(args.cmake, args.script, f.read())
    check(found == args.project_version,
          f"the build is at {args.project_version}, its changelog at {found}: configure again")


if __name__ == "__main__":
    sys.exit(main(["--cmake", "--script", "--changelog", "--project-version"]))
