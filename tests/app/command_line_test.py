# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse's command line: usage errors, --help and
--version, and the exit status that --help, the README and the man page
describe alike.

Run one case: command_line_test.py --mscmouse PATH --sim PATH --project-version V CASE
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import TIMEOUT, case, check, main  # noqa: E402
from pty_fixture import LineHolder, PtyPair, run  # noqa: E402
from mscmouse_runs import SOURCE_DIR  # noqa: E402

@case
def usage_errors_exit_2_and_say_what_is_wrong(args):
    table = [(["--baud", "1201", "/dev/ttyS0"], "1201"),
             (["--output", "carrier-pigeon", "/dev/ttyS0"], "carrier-pigeon"),
             (["--scroll-button", "wheel", "/dev/ttyS0"],
              "--scroll-button: the scroll button is one of left, middle, right, not \"wheel\""),
             ([], "DEVICE"),
             (["--raw", "/dev/ttyS0"], "--replay"),
             (["--replay", "x.cap", "/dev/ttyS0"], "excludes"),
             (["--no-such-option"], "no-such-option"),
             # Decimal only: not read as hexadecimal 16 and 1200.
             (["--count", "0x10", "/dev/ttyS0"], "--count: takes a whole number from 1 to"),
             (["--baud", "0x4b0", "/dev/ttyS0"], "--baud: takes one of the rates 300, 600"),
             (["--diagnose", "--seconds", "1e1", "/dev/ttyS0"],
              "--seconds: takes a whole number from 1 to 3600"),
             # Ranges in plain words, and no number too large to be a limit.
             (["--count", "0", "/dev/ttyS0"], "from 1 to 1000000000000 in decimal digits"),
             (["--count", "-1", "/dev/ttyS0"], "from 1 to 1000000000000 in decimal digits"),
             (["--count", "abc", "/dev/ttyS0"], "from 1 to 1000000000000 in decimal digits"),
             (["--count", "99999999999999999999999", "/dev/ttyS0"], "from 1 to 1000000000000"),
             # An empty path is refused, not taken for "none".
             (["--record", "", "/dev/ttyS0"], "--record: takes a path"),
             (["--replay", ""], "--replay: takes a path"),
             ([""], "DEVICE: takes a path"),
             (["--output", "x11", "--display", "", "/dev/ttyS0"], "--display: takes a"),
             # An option the chosen output ignores.
             (["--display", ":1", "/dev/ttyS0"], "only --output x11 uses a display"),
             (["--output", "json", "--display", ":1", "--replay", "x.cap"],
              "with --output json it would have no effect"),
             # /dev/tty is always the terminal mscmouse was started from.
             (["/dev/tty"], "is the terminal mscmouse was started from")]
    for arguments, mentioned in table:
        result = run(args.mscmouse, *arguments)
        check(result.returncode == 2 and mentioned in result.stderr
              and len(result.stderr) < 400,
              f"{arguments}: exit {result.returncode}, stderr {result.stderr!r}")


# Text from outside that either program quotes back to the user: a value on
# its command line, a path it cannot use, a capture's bad line, the name of
# the process that holds the line. Each comes back escaped (\xNN), so that
# nothing it holds can steer the terminal. In a row, {tmp} is a scratch
# directory and {line} a pseudo-terminal that a process named ESC[2Jholder
# holds locked.
CAPTURE = os.path.join(SOURCE_DIR, "tests", "app", "captures", "bug-report.cap")
HOSTILE_TEXT = [
    # (program, arguments, exit status, what standard error shows)
    ("mscmouse", ["--output", "\x1b[2Jx"], 2, "--output: \\x1b[2Jx not in {"),
    ("mscmouse", ["--display", "\x1b]0;owned\x07", "/dev/ttyS0"], 2, None),
    ("mscmouse", ["--count", "\x1b[31m", "/dev/ttyS0"], 2, "\\x1b[31m"),
    ("mscmouse-sim", ["--script", "\x1b[2J\udcff"], 2, "--script: \\x1b[2J\\xff not in {"),
    ("mscmouse-sim", ["--baud", "\x9b31m"], 2, None),
    ("mscmouse", ["{tmp}/\x1b[2J\udcff"], 1, "cannot open {tmp}/\\x1b[2J\\xff: "),
    ("mscmouse", ["--replay", "{tmp}/\x1b]0;owned\x07.cap"], 1,
     "cannot read the capture {tmp}/\\x1b]0;owned\\x07.cap: "),
    ("mscmouse", ["--replay", "{tmp}/bad.cap"], 1, 'line 2: "\\x1b[2J" is not a byte'),
    ("mscmouse", ["--replay", CAPTURE, "--record", "{tmp}/none/\x9b31m.cap"], 1,
     "cannot write the capture file {tmp}/none/\\xc2\\x9b31m.cap: "),
    ("mscmouse", ["--udev-rule", "{tmp}/\x1b[2J"], 1, "{tmp}/\\x1b[2J does not exist"),
    ("mscmouse", ["{line}"], 1, "{line} is busy: {holder} (\\x1b[2Jholder) has it open. "
                                "Stop it (kill {holder})"),
    ("mscmouse-sim", ["--file", "{tmp}/none/\x1b[2J"], 1,
     "cannot write {tmp}/none/\\x1b[2J: "),
]


@case
def messages_escape_the_text_they_quote(args):
    programs = {"mscmouse": args.mscmouse, "mscmouse-sim": args.sim}
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty, \
            LineHolder(pty.path, "\x1b[2Jholder", locked=True) as holder:
        with open(os.path.join(tmp, "bad.cap"), "wb") as bad:
            bad.write(b"# mscmouse capture, format 2\n0.1 87 \x1b[2J\n")
        fills = {"{tmp}": tmp, "{line}": pty.path, "{holder}": str(holder.pid)}

        def filled(text):
            for name, value in fills.items():
                text = text.replace(name, value)
            return text

        for program, arguments, code, shown in HOSTILE_TEXT:
            argv = [programs[program], *(os.fsencode(filled(a)) for a in arguments)]
            result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=TIMEOUT)
            what = f"{program} {arguments!r}"
            err = result.stderr.decode("utf-8", "replace")
            raw = [c for c in err if (ord(c) < 0x20 and c != "\n") or 0x7f <= ord(c) < 0xa0]
            check(result.returncode == code and not raw,
                  f"{what}: exit {result.returncode} (expected {code}), control "
                  f"characters {raw!r} in {err!r}")
            want = filled(shown or "")
            check(want in err, f"{what}: should show {want!r}: {err!r}")


@case
def modes_refuse_each_other_and_the_options_they_cannot_use(args):
    # One mode per run, DEVICE only for the modes that read one, each mode's
    # own options only with it: the first line names the two that clash.
    table = [(["--replay", "x.cap", "--demo"], "--demo excludes --replay"),
             (["--diagnose", "--udev-rule", "/dev/ttyS0"], "--diagnose excludes --udev-rule"),
             (["--replay", "x.cap", "--diagnose"], "--diagnose excludes --replay"),
             (["--demo", "--udev-rule"], "--demo excludes --udev-rule"),
             (["--demo", "/dev/ttyS0"], "DEVICE excludes --demo"),
             (["--diagnose", "--replay", "x.cap", "/dev/ttyS0"], "DEVICE excludes --replay"),
             (["--reconnect", "--replay", "x.cap"],
              "--replay does not take --reconnect; leave it out"),
             (["--reconnect", "--demo"], "--demo does not take --reconnect; leave it out"),
             (["--demo", "--stats"], "--demo does not take --stats; leave it out"),
             (["--reconnect", "--diagnose", "/dev/ttyS0"],
              "--diagnose does not take --reconnect; leave it out"),
             (["--diagnose", "--count", "3", "--stats", "--debug", "/dev/ttyS0"],
              "--diagnose does not take --debug; leave it out"),
             (["--record", "r.cap", "--udev-rule", "/dev/ttyS0"],
              "--udev-rule does not take --record; leave it out"),
             (["--udev-rule", "--count", "3", "--stats", "--output", "uinput", "--baud", "2400",
               "/dev/ttyS0"], "--udev-rule does not take --output; leave it out"),
             (["--raw", "/dev/ttyS0"], "--raw requires --replay"),
             (["--realtime", "--demo"], "--realtime requires --replay"),
             (["--seconds", "3", "/dev/ttyS0"], "--seconds requires --diagnose"),
             (["--for", "x11-module", "/dev/ttyS0"], "--for requires --udev-rule"),
             (["--udev-rule", "--for", "x11", "/dev/ttyS0"],
              "--for: x11 not in {service,x11-module}"),
             (["--udev-rule", "--baud", "2400", "/dev/ttyS0"],
              "--baud: the service reads its mouse at 1200 baud; for a mouse at 2400 use the X "
              "server's module (--for x11-module, with Option \"BaudRate\" in its InputDevice "
              "section) or run mscmouse --baud 2400 yourself"),
             (["--udev-rule"], "DEVICE: give the line to write a rule for: an adapter by its "
                               "name in /dev/serial/by-id/ (ls -l /dev/serial/by-id/ lists "
                               "them), or a built-in port such as /dev/ttyS0"),
             (["--diagnose", "--output", "x11", "/dev/ttyS0"],
              "--output: --diagnose reports as text or json"),
             (["--diagnose", "--output", "uinput", "/dev/ttyS0"],
              "--output: --diagnose reports as text or json"),
             (["--diagnose", "--output", "uinput", "--display", ":1", "/dev/ttyS0"],
              "--diagnose does not take --display; leave it out"),
             (["--udev-rule", "--display", ":1", "/dev/ttyS0"],
              "--udev-rule does not take --display; leave it out"),
             (["--replay", "x.cap", "--display", ":1"],
              "--display: only --output x11 uses a display; with --output text it would have "
              "no effect. Add --output x11 or leave --display out")]
    for arguments, first_line in table:
        result = run(args.mscmouse, *arguments)
        check(result.returncode == 2 and result.stderr.startswith(first_line + "\n"),
              f"{arguments}: exit {result.returncode}, stderr {result.stderr!r}, "
              f"expected it to start {first_line!r}")


@case
def help_lists_every_option_with_an_example(args):
    result = run(args.mscmouse, "--help")
    check(result.returncode == 0, f"--help exit {result.returncode}")
    for option in ("--baud", "--output", "--display", "--debug", "--count", "--stats",
                   "--reconnect", "--record", "--replay", "--raw", "--realtime", "--demo"):
        check(option in result.stdout, f"--help lacks {option}")
    check(result.stdout.count("(e.g.") >= 13, "every option should show an example")


@case
def version_names_the_program_and_the_project_version(args):
    # The build's version, which it reads from debian/changelog.
    for program, name in ((args.mscmouse, "mscmouse"), (args.sim, "mscmouse-sim")):
        result = run(program, "--version")
        check(result.returncode == 0 and result.stdout == f"{name} {args.project_version}\n",
              f"{name} --version: exit {result.returncode}, stdout {result.stdout!r}, "
              f"expected {name} {args.project_version}")


def exit_status_text(text, start, end=None):
    """The part of text from start up to end (None: to its end), blanks folded,
    roff's \\- as -."""
    at = text.index(start)
    stop = len(text) if end is None else text.index(end, at + len(start))
    return " ".join(text[at:stop].replace("\\-", "-").split())


@case
def help_readme_and_man_page_agree_on_exit_status(args):
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        readme = exit_status_text(f.read(), "Exit status:", "2 a usage error")
    with open(os.path.join(SOURCE_DIR, "install", "mscmouse.1.in")) as f:
        man = exit_status_text(f.read(), ".SH EXIT STATUS", ".SH FILES")
    # --help ends with it: the codes every mode shares, then a line per mode.
    shown = exit_status_text(run(args.mscmouse, "--help").stdout, "Exit status:")
    for name, text in (("README", readme), ("man page", man), ("--help", shown)):
        for way_out in ("SIGINT", "Ctrl-C", "SIGTERM", "SIGHUP", "SIGQUIT", "--count",
                        "replay", "demo", "reader of the output"):
            check(way_out in text, f"the {name}'s exit status leaves out {way_out}: {text}")


if __name__ == "__main__":
    sys.exit(main(["--mscmouse", "--sim", "--project-version"]))
