# SPDX-License-Identifier: MIT
"""The runner of every Python test: cases, their checks and their verdicts.

A test file marks each case with @case and ends in main(OPTIONS); CMake
reads the marks (tests/support/python_cases.cmake) and registers each case
as a test of its own, run as `FILE OPTIONS NAME`. A case passes, fails
(TestFailure, or any other exception) or skips itself (Skip, exit 77, with
the reason). Named by hand, several cases run in turn; naming none runs them
all. Standard library only.
"""

import argparse
import contextlib
import os
import sys
import time
import traceback

TIMEOUT = 10.0  # seconds a wait allows; generous, so a loaded CI machine does not fail a test
SKIP_CODE = 77  # the exit code ctest reads as a skip (SKIP_RETURN_CODE)


class TestFailure(AssertionError):
    pass


class Skip(Exception):
    """The case cannot run on this machine; the reason is printed."""


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def check_equal(what, expected, actual):
    check(expected == actual, f"{what}:\n  expected: {expected!r}\n  actual:   {actual!r}")


def wait_until(predicate, timeout=TIMEOUT, interval=0.02, what="condition"):
    """predicate's first true value, polled until timeout runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TestFailure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def fixtures_required():
    """True where a fixture the project can install (the kernel kit, QEMU, an
    X server, a tool of scripts/install-deps.sh) must be there: a case that
    misses it fails instead of skipping. MSC_REQUIRE_FIXTURES=1, as .ci/run
    sets, or CI=true, as CI services set."""
    return os.environ.get("MSC_REQUIRE_FIXTURES") == "1" or os.environ.get("CI") == "true"


def missing_fixture(reason):
    """Ends the case for want of a fixture: a skip, or a failure where
    fixtures are required. A skip that comes from the machine itself (no
    /dev/uinput, not root) raises Skip instead."""
    if fixtures_required():
        raise TestFailure(f"{reason}; fixtures are required here (MSC_REQUIRE_FIXTURES=1 or "
                          f"CI=true)")
    raise Skip(reason)


def check_steps(steps):
    """Runs each (name, function) of steps in turn, printing its verdict as it
    ends; one that fails does not stop those after it, as when a package must
    still be purged. Fails naming every step that failed."""
    failed = []
    for name, step in steps:
        try:
            step()
            print(f"ok {name}", flush=True)
        except TestFailure as failure:
            print(f"FAIL {name}: {failure}", flush=True)
            failed.append(name)
    check(not failed, f"{len(failed)} of {len(steps)} steps failed: {'; '.join(failed)}")


_CASES = {}  # module name -> {case name: function}


def case(function):
    """Makes function a case of its file, under its own name. It is called
    with the parsed options, then with what the file's fixture gives."""
    _CASES.setdefault(function.__module__, {})[function.__name__] = function
    return function


def _run_one(name, function, args, fixture):
    """Runs one case; its verdict: 0, 1 or SKIP_CODE."""
    started = time.monotonic()
    try:
        with fixture(args) as given:
            function(args, *given)
    except TestFailure as failure:
        print(f"FAIL {name} after {time.monotonic() - started:.1f} s: {failure}", flush=True)
        return 1
    except Skip as reason:
        print(f"skipped {name}: {reason}", flush=True)
        return SKIP_CODE
    except Exception:  # a fault of the test or of what it drives: show where
        traceback.print_exc(file=sys.stdout)
        print(f"FAIL {name} after {time.monotonic() - started:.1f} s", flush=True)
        return 1
    print(f"ok {name} in {time.monotonic() - started:.1f} s", flush=True)
    return 0


@contextlib.contextmanager
def _no_fixture(args):
    yield ()


def main(options=(), fixture=_no_fixture):
    """Runs the cases of the calling file named on the command line (all when
    none is); returns the exit code: 1 if one failed, SKIP_CODE if all were
    skipped, else 0.

    options: each a required --option taking a value, or (--option, dict of
    argparse settings). fixture(args): a context manager around each case,
    yielding the tuple of further arguments the case takes; it may raise Skip
    (through missing_fixture) or TestFailure."""
    cases = _CASES.get("__main__", {})
    parser = argparse.ArgumentParser()
    for option in options:
        name, settings = (option, {"required": True}) if isinstance(option, str) else option
        parser.add_argument(name, **settings)
    parser.add_argument("cases", nargs="*", metavar="CASE",
                        help=f"the cases to run, of: {', '.join(cases)} (all when none is named)")
    args = parser.parse_args()
    unknown = [name for name in args.cases if name not in cases]
    if unknown:
        parser.error(f"no case {', '.join(unknown)} in {sys.argv[0]}; its cases are: "
                     f"{', '.join(cases)}")
    chosen = args.cases or list(cases)
    verdicts = [_run_one(name, cases[name], args, fixture) for name in chosen]
    if len(chosen) > 1:
        print(f"{verdicts.count(0)} passed, {verdicts.count(SKIP_CODE)} skipped, "
              f"{verdicts.count(1)} failed", flush=True)
    if 1 in verdicts:
        return 1
    return SKIP_CODE if all(v == SKIP_CODE for v in verdicts) else 0
