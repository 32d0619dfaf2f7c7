#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The source tree's licence and build facts agree with each other: every
source file carries the SPDX tag on its first line (after a shebang), the
licence text in debian/copyright is the LICENSE file's, and debian/control
asks for the cmake that CMakeLists.txt needs."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, main  # noqa: E402

TAG = "SPDX-License-Identifier: MIT"
# What counts as source: code, build files, scripts, units, man pages and
# the packaging's own scripts. Data (captures, fuzz corpora) and documents
# are not, nor are debhelper's one-line lists.
SOURCE_SUFFIXES = (".c", ".h", ".cpp", ".hpp", ".py", ".sh", ".cmake", ".in", ".service",
                   ".rules", ".conf", ".1", ".3", ".postinst", ".prerm", ".postrm", ".preinst")
SOURCE_NAMES = ("CMakeLists.txt", "rules", "run")
# Folders that hold what a build or a package build made.
SKIP_DIRS = re.compile(r"^(\.git|build.*|obj-.*|dist|__pycache__|\.cache)$")


def tracked_files(root):
    """Git's view where there is one; else the tree, less the build folders
    (a package build runs from a copy without .git)."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others",
                              "--exclude-standard"], capture_output=True, text=True,
                             check=True, stdin=subprocess.DEVNULL).stdout
        return [line for line in out.splitlines() if os.path.isfile(os.path.join(root, line))]
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        # debian/<package>/ and debian/tmp/ are staged installs.
        dirs[:] = [d for d in dirs if not SKIP_DIRS.match(d)
                   and not (relative == "debian" and d not in ("source", "tests"))]
        found += [os.path.normpath(os.path.join(relative, name)) for name in files]
    return found


def is_source(root, path):
    name = os.path.basename(path)
    if name.endswith(SOURCE_SUFFIXES) or name in SOURCE_NAMES:
        return True
    if path.startswith("debian/tests/"):
        return True
    with open(os.path.join(root, path), "rb") as f:
        return f.read(2) == b"#!"


def untagged(root, paths):
    """The source files whose tag is not at the top."""
    missing = []
    for path in paths:
        if not is_source(root, path):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = [f.readline() for _ in range(2)]
        top = lines[1] if lines[0].startswith("#!") else lines[0]
        if TAG not in top:
            missing.append(path)
    return missing


def unfolded_licence(copyright_text):
    """The text of the last License paragraph, as plain lines."""
    paragraph = copyright_text.strip().split("\n\n")[-1].splitlines()
    body = [line[1:] for line in paragraph[1:]]
    return "\n".join("" if line == "." else line for line in body)


@case
def the_tag_check_catches_an_untagged_file(args):
    """The check on files made for it, so that a check that passes anything
    is seen."""
    rows = [  # (name, file, content, reported as untagged)
        ("C++ tagged", "a.cpp", "// SPDX-License-Identifier: MIT\n// A.\n", False),
        ("C++ without", "b.cpp", "// The purpose.\n", True),
        ("tag below the first line", "c.hpp", "// The purpose.\n// SPDX-License-Identifier: MIT\n",
         True),
        ("script after its shebang", "d", "#!/bin/sh\n# SPDX-License-Identifier: MIT\n", False),
        ("script without", "e", "#!/bin/sh\necho\n", True),
        ("CMake without", "CMakeLists.txt", "project(x)\n", True),
        ("other licence", "f.py", "# SPDX-License-Identifier: GPL-2.0\n", True),
        ("template tagged", "g.1.in", '.\\" SPDX-License-Identifier: MIT\n.TH G 1\n', False),
        ("maintainer script without", "h.postrm", "set -e\n", True),
        ("data file", "capture.bin", "\x00\x01", False),
        ("document", "README.md", "# Title\n", False),
    ]
    failures = []
    with tempfile.TemporaryDirectory() as root:
        for _, name, content, _ in rows:
            with open(os.path.join(root, name), "w") as f:
                f.write(content)
        reported = set(untagged(root, [row[1] for row in rows]))
        for row_name, name, _, expected in rows:
            if (name in reported) != expected:
                failures.append(f"{row_name} ({name}): expected "
                                f"{'untagged' if expected else 'accepted'}")
    check(not failures, "\n".join(failures))


@case
def every_source_file_carries_its_spdx_line(args):
    paths = tracked_files(args.source_dir)
    missing = untagged(args.source_dir, paths)
    check(not missing, f"{len(missing)} source file(s) lack '{TAG}' on their first line "
                       f"(second after a shebang): {missing}")


@case
def debian_copyright_carries_the_licence(args):
    with open(os.path.join(args.source_dir, "LICENSE")) as f:
        licence = f.read()
    with open(os.path.join(args.source_dir, "debian/copyright")) as f:
        copyright_text = f.read()
    permission = licence[licence.index("Permission is hereby granted"):].strip()
    check(unfolded_licence(copyright_text) == permission,
          "debian/copyright's licence text is not LICENSE's from 'Permission is hereby granted' on")
    check("License: Expat" in copyright_text.split("\n\n")[1],
          "debian/copyright's Files: * paragraph does not say License: Expat")


@case
def debian_control_and_cmake_need_the_same_cmake(args):
    with open(os.path.join(args.source_dir, "CMakeLists.txt")) as f:
        needed = re.search(r"cmake_minimum_required\(VERSION ([\d.]+)\)", f.read()).group(1)
    with open(os.path.join(args.source_dir, "debian/control")) as f:
        asked = re.search(r"^ cmake \(>= ([\d.]+)\)", f.read(), re.MULTILINE)
    check(asked and asked.group(1) == needed,
          f"debian/control asks for cmake {asked.group(1) if asked else 'any'}, "
          f"CMakeLists.txt needs {needed}: make them the same")


if __name__ == "__main__":
    sys.exit(main(["--source-dir"]))
