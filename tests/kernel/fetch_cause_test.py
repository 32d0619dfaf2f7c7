#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The one line the kernel kit says when it cannot be fetched: apt's real
cause out of its output (an error, a failed fetch of which apt-get update
only warns), never a notice or the line that happens to come last.

Cases of apt's own wording, as it prints them without the network, with an
unknown package and in a sandbox that its download user cannot write to."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, main  # noqa: E402

import guest_kit  # noqa: E402

SANDBOX = ("N: Download is performed unsandboxed as root as file '/tmp/x/a.deb' couldn't be "
           "accessed by user '_apt'. - pkgAcquire::Run (13: Permission denied)")
CAUSE_CASES = [  # (name, apt's output, the one line said)
    ("an error after a sandbox notice",
     f"{SANDBOX}\nE: Can't find a source to download version '255.1' of 'udev:amd64'\n",
     "Can't find a source to download version '255.1' of 'udev:amd64'"),
    ("the first of several errors",
     "E: Failed to fetch http://archive/a.deb  Temporary failure resolving 'archive'\n"
     "E: Some files failed to download\n",
     "Failed to fetch http://archive/a.deb  Temporary failure resolving 'archive'"),
    ("an update that only warns",
     "Err:1 http://archive bookworm InRelease\n  Could not connect to archive:80\n"
     "Reading package lists...\n"
     "W: Failed to fetch http://archive/dists/bookworm/InRelease  Could not connect to archive:80\n"
     "W: Some index files failed to download. They have been ignored, or old ones used instead.\n",
     "Failed to fetch http://archive/dists/bookworm/InRelease  Could not connect to archive:80"),
    ("no apt wording: the last plain line, not a warning",
     "dpkg-deb: error: 'a.deb' is not a Debian format archive\nW: a warning\n",
     "dpkg-deb: error: 'a.deb' is not a Debian format archive"),
    ("nothing said", "", "no output"),
]

LISTS_CASES = [  # (name, apt-get update's output or None for no update, the cause said)
    ("no update ran", None, "run apt-get update"),
    ("an update without the network",
     "W: Failed to fetch http://archive/dists/bookworm/InRelease"
     "  Could not connect to archive:80\n",
     "updating the package lists failed: Failed to fetch http://archive/dists/bookworm/InRelease"
     "  Could not connect to archive:80"),
    ("an update that went well", "Reading package lists...\n",
     "the package lists were updated but hold none"),
]


@case
def kit_fetch_says_apts_real_cause(args):
    wrong = [f"{name}: said {said!r}, expected {expected!r}"
             for name, output, expected in CAUSE_CASES
             for said in [guest_kit._cause(output)] if said != expected]
    check(not wrong, "\n".join(wrong))


@case
def kit_fetch_says_why_the_package_lists_know_no_kernel(args):
    wrong = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, output, expected in LISTS_CASES:
            log = None
            if output is not None:
                log = os.path.join(tmp, "update.log")
                with open(log, "w") as f:
                    f.write(output)
            said = guest_kit._lists_cause(log)
            if said != expected:
                wrong.append(f"{name}: said {said!r}, expected {expected!r}")
    check(not wrong, "\n".join(wrong))


if __name__ == "__main__":
    sys.exit(main())
