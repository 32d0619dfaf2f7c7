# SPDX-License-Identifier: MIT
"""The table of cases of one end-to-end test file, and its command line.

A test file marks each case with @case; CMake reads the same marks
(tests/support/python_cases.cmake) and registers one test per case, so a
case's name is written once, on its function.
"""

from mouse_pty import run_case_main

CASES = {}


def case(function):
    """Adds function to this file's cases, under its own name."""
    CASES[function.__name__] = function
    return function


def main(options):
    """Runs the case named on the command line; the exit code ctest reads."""
    return run_case_main(CASES, options)
