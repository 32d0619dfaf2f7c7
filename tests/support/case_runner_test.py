#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The runner every Python test goes through, on small files of cases run as
CTest runs them: the exit code CTest reads for each verdict, the reason a
skip gives, where fixtures are required, and the fixture around each case.

Run one case: case_runner_test.py CASE
"""

import os
import subprocess
import sys
import tempfile
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from case_runner import case, check, check_equal, main  # noqa: E402

# A file of cases as a test file writes them; {body} is a case body. Indented
# here, so that CMake does not take its marks for this file's own.
SAMPLE = textwrap.dedent("""\
    import contextlib, os, sys
    sys.path.insert(0, {here!r})
    from case_runner import Skip, TestFailure, case, check, main, missing_fixture


    @contextlib.contextmanager
    def around(args):
        print("set up", flush=True)
        try:
            yield (args.word.upper(),)
        finally:
            print("torn down", flush=True)


    @case
    def the_case(args, word):
    {body}


    @case
    def another_case(args, word):
        print("another ran", flush=True)


    sys.exit(main(["--word"], fixture=around))
""")

# (name, the case's body, environment added, exit code, a line the output holds)
VERDICTS = [
    ("a case that returns passes", "pass", {}, 0, "ok the_case"),
    ("a failed check fails with its message", "check(word == 'B', 'word is ' + word)", {}, 1,
     "FAIL the_case after"),
    ("any other exception fails with its traceback", "{}['missing']", {}, 1, "KeyError"),
    ("Skip exits 77 with the reason", "raise Skip('no /dev/uinput here')", {}, 77,
     "skipped the_case: no /dev/uinput here"),
    ("Skip stays a skip where fixtures are required", "raise Skip('not root')",
     {"MSC_REQUIRE_FIXTURES": "1", "CI": "true"}, 77, "skipped the_case: not root"),
    ("a missing fixture skips", "missing_fixture('Xvfb is not installed')", {}, 77,
     "skipped the_case: Xvfb is not installed"),
    ("a missing fixture fails under MSC_REQUIRE_FIXTURES=1",
     "missing_fixture('Xvfb is not installed')", {"MSC_REQUIRE_FIXTURES": "1"}, 1,
     "Xvfb is not installed; fixtures are required here"),
    ("a missing fixture fails under CI=true", "missing_fixture('Xvfb is not installed')",
     {"CI": "true"}, 1, "Xvfb is not installed; fixtures are required here"),
    ("MSC_REQUIRE_FIXTURES=0 does not require them", "missing_fixture('no QEMU')",
     {"MSC_REQUIRE_FIXTURES": "0"}, 77, "skipped the_case: no QEMU"),
]


def run_sample(body, *argv, env=None):
    """Runs a sample file whose first case has body; its CompletedProcess."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "sample_test.py")
        with open(path, "w") as f:
            f.write(SAMPLE.format(here=HERE, body=textwrap.indent(body, "    ")))
        quiet = {k: v for k, v in os.environ.items() if k not in ("MSC_REQUIRE_FIXTURES", "CI")}
        return subprocess.run([sys.executable, path, *argv], capture_output=True, text=True,
                              env=dict(quiet, **(env or {})), timeout=60, stdin=subprocess.DEVNULL)


@case
def each_verdict_gives_the_exit_code_ctest_reads(args):
    wrong = []
    for name, body, env, code, said in VERDICTS:
        result = run_sample(body, "--word", "a", "the_case", env=env)
        output = result.stdout + result.stderr
        if result.returncode != code or said not in output:
            wrong.append(f"{name}: exit {result.returncode} (expected {code}), output without "
                         f"{said!r}:\n{output}")
    check(not wrong, "\n".join(wrong))


@case
def the_fixture_gives_its_arguments_and_ends_whatever_the_verdict(args):
    for body in ("print('given', word, flush=True)", "check(False, 'failed on purpose')"):
        result = run_sample(body, "--word", "b", "the_case")
        lines = result.stdout.splitlines()
        check("set up" in lines and lines[-1] != "set up" and "torn down" in lines,
              f"{body}: the fixture was not set up and torn down around the case:\n"
              f"{result.stdout}")
    check("given B" in run_sample("print('given', word, flush=True)", "--word", "b",
                                  "the_case").stdout,
          "the case was not given what the fixture yields")


@case
def naming_no_case_runs_each_in_turn_past_a_failure(args):
    result = run_sample("check(False, 'first fails')", "--word", "c")
    check_equal("exit code when one of two failed", 1, result.returncode)
    check("another ran" in result.stdout and "1 passed, 0 skipped, 1 failed" in result.stdout,
          f"the second case did not run after the first failed:\n{result.stdout}")
    result = run_sample("raise Skip('none here')", "--word", "c")
    check_equal("exit code when one of two skipped", 0, result.returncode)


@case
def an_unknown_case_is_a_usage_error_naming_the_cases(args):
    result = run_sample("pass", "--word", "d", "no_such_case")
    check(result.returncode == 2 and "no case no_such_case" in result.stderr
          and "the_case, another_case" in result.stderr,
          f"exit {result.returncode}, expected 2 naming the file's cases: {result.stderr}")


if __name__ == "__main__":
    sys.exit(main())
