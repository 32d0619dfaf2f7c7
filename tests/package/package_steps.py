# SPDX-License-Identifier: MIT
"""What the tests of the built packages share: a failure, a check, and
named steps run in turn, each one's verdict printed as it comes."""


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def run_steps(steps):
    """Runs each (name, function) of steps, printing ok or FAILED with the
    reason; one that fails does not stop the others. Returns (passed, failed)."""
    passed = failed = 0
    for name, step in steps:
        try:
            step()
            print(f"ok {name}", flush=True)
            passed += 1
        except TestFailure as failure:
            print(f"FAILED {name}: {failure}", flush=True)
            failed += 1
    return passed, failed
