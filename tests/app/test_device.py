# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse and mscmouse-sim on real pseudo-terminals.

Run one case: test_device.py --mscmouse PATH --sim PATH --captures DIR
    --line-faults LIBRARY --install-prefix DIR --modules-load-dir DIR CASE
"""

import contextlib
import json
import math
import os
import signal
import sys
import tempfile
import subprocess
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from mouse_pty import (LEFT, MIDDLE, RIGHT, TIMEOUT, Mouse, PtyPair, Skip, TestFailure,  # noqa: E402
                       check, encode_packet, events_only, is_8n2, run, run_case_main,
                       start_mscmouse, wait_until)

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


# Every button combination and the extremes of one packet's movement.
MOTIONS = [(8, 5, 0), (-1, -1, LEFT), (254, -254, RIGHT), (-254, 254, MIDDLE),
           (0, 0, LEFT | RIGHT), (3, -7, LEFT | MIDDLE), (-100, 1, RIGHT | MIDDLE),
           (127, -128, LEFT | RIGHT | MIDDLE), (0, 0, 0)]


@case
def json_events_from_awkward_chunks(args):
    """Packets cut at odd places, with stray bytes between, come out exactly;
    meanwhile the line is 8N2 at the chosen speed. Packets left on the line
    before mscmouse started do not come out."""
    stream = b"\x10\x20" + b"".join(encode_packet(*m) + b"\x7f" for m in MOTIONS)
    with PtyPair() as pty:
        pty.write(encode_packet(99, 99) * 3)
        with start_mscmouse(args.mscmouse, pty.path, "--baud", "9600") as mouse:
            mouse.wait_ready()
            check(is_8n2(pty.termios(), termios.B9600),
                  f"slave termios while running is not 8N2 at 9600: {pty.termios()}")
            pty.write(stream, chunks=[1, 3, 2, 7, 1, 1, 4, 9, 2, 6, 5, 1, 1, 1, 11])
            events = mouse.json_events(len(MOTIONS))
            check(events_only(events) == MOTIONS, f"events {events_only(events)} != {MOTIONS}")
            times = [e["t"] for e in events]
            check(times == sorted(times) and times[0] > 0, f"time stamps not rising: {times}")
            check(all(list(e) == ["t", "dx", "dy", "buttons"] for e in events),
                  f"members out of order: {events[0]}")


# SIGHUP is what a closed terminal window or a dropped ssh session sends,
# SIGQUIT what Ctrl-\\ sends.
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)


@case
def sigterm_exits_0_and_restores_the_line(args):
    for signum in STOP_SIGNALS:
        name = signal.Signals(signum).name
        with PtyPair() as pty:
            before = pty.termios()
            with start_mscmouse(args.mscmouse, pty.path, "--stats") as mouse:
                mouse.wait_ready()
                check(is_8n2(pty.termios(), termios.B1200),
                      f"slave termios while running is not 8N2 at 1200: {pty.termios()}")
                pty.write(encode_packet(1, 2) + encode_packet(3, 4)[:2])
                mouse.json_events(1)
                mouse.signal(signum)
                code = mouse.wait()
                check(code == 0, f"exit {code} after {name}; stderr: {mouse.stderr_text()}")
                check(f"{name} received" in mouse.stderr_text(), mouse.stderr_text())
                # Two bytes of the second packet are still pending, not skipped.
                check("7 bytes read, 1 packets, 0 bytes skipped" in mouse.stderr_text(),
                      f"stats: {mouse.stderr_text()}")
            after = pty.termios()
            check(after == before,
                  f"{name}: line not restored:\nbefore {before}\nafter  {after}")


@case
def a_mouse_that_never_pauses_still_stops_on_sigterm(args):
    for signum in STOP_SIGNALS:
        a_mouse_that_never_pauses_still_stops_on(args, signum)


def a_mouse_that_never_pauses_still_stops_on(args, signum):
    name = signal.Signals(signum).name
    with PtyPair() as pty:
        mouse = subprocess.Popen([args.mscmouse, "--output", "json", pty.path],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        stop = threading.Event()
        written = [0]

        def flood():
            block = encode_packet(1, 1) * 800
            while not stop.is_set():
                try:
                    written[0] += os.write(pty.master, block)
                except OSError:
                    return

        writer = threading.Thread(target=flood, daemon=True)
        try:
            writer.start()
            wait_until(lambda: written[0] > 1_000_000, what="a megabyte written to the line")
            mouse.send_signal(signum)
            try:
                code = mouse.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"mscmouse did not stop on {name} while the line kept sending")
            err = mouse.stderr.read()
            check(code == 0 and f"{name} received" in err, f"{name}: exit {code}; stderr: {err}")
        finally:
            stop.set()
            if mouse.poll() is None:
                mouse.kill()
                mouse.wait()
            mouse.stderr.close()


def pipe_bytes_waiting(fd):
    import fcntl
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


@case
def a_stop_while_stdout_blocks_exits_0_and_restores_the_line(args):
    """Standard output is a pipe that nobody reads: once it is full every
    write blocks, and a stop signal must still end the run within a second,
    with the line put back and the stats printed."""
    for signum in STOP_SIGNALS:
        name = signal.Signals(signum).name
        read_end, write_end = os.pipe()
        with PtyPair() as pty:
            before = pty.termios()
            mouse = subprocess.Popen([args.mscmouse, "--output", "json", "--stats", pty.path],
                                     stdin=subprocess.DEVNULL, stdout=write_end,
                                     stderr=subprocess.PIPE, text=True)
            os.close(write_end)
            stop = threading.Event()

            os.set_blocking(pty.master, False)

            def feed():
                while not stop.is_set():
                    try:
                        os.write(pty.master, encode_packet(1, 1) * 50)
                    except BlockingIOError:
                        pass
                    except OSError:
                        return
                    time.sleep(0.002)

            writer = threading.Thread(target=feed, daemon=True)
            try:
                writer.start()
                # Full: it holds many lines and stops growing while the
                # mouse goes on moving, so mscmouse is inside a blocked write.
                def full():
                    waiting = pipe_bytes_waiting(read_end)
                    time.sleep(0.3)
                    return waiting > 16384 and pipe_bytes_waiting(read_end) == waiting

                wait_until(full, what="standard output's pipe filled")
                mouse.send_signal(signum)
                started = time.monotonic()
                try:
                    code = mouse.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    raise TestFailure(f"{name} did not stop a run blocked on standard output")
                elapsed = time.monotonic() - started
                err = mouse.stderr.read()
                check(code == 0 and f"{name} received" in err and "bytes read" in err,
                      f"{name}: exit {code}; stderr: {err}")
                check(elapsed < 1.5, f"{name}: the stop took {elapsed:.2f} s")
            finally:
                stop.set()
                writer.join()
                if mouse.poll() is None:
                    mouse.kill()
                    mouse.wait()
                mouse.stderr.close()
                os.close(read_end)
            after = pty.termios()
            check(after == before, f"{name}: line not restored:\nbefore {before}\nafter  {after}")


def many_events_capture(tmp, events=20000):
    capture = os.path.join(tmp, "many.cap")
    with open(capture, "w") as f:
        line = " ".join(f"{b:02x}" for b in encode_packet(1, -1) * 10)
        for i in range(events // 10):
            f.write(f"{i / 1000:.6f} {line}\n")
    return capture


@case
def the_reader_of_the_output_leaving_ends_quietly(args):
    """Like a Unix filter: mscmouse ... | head -1 ends with exit 0 and says
    nothing; a full disk or a closed standard output is a failure, said as
    what it is."""
    with tempfile.TemporaryDirectory() as tmp:
        capture = many_events_capture(tmp)
        mouse = subprocess.Popen([args.mscmouse, "--output", "json", "--replay", capture],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
        first = mouse.stdout.readline()
        mouse.stdout.close()
        try:
            code = mouse.wait(TIMEOUT)
        finally:
            if mouse.poll() is None:
                mouse.kill()
        err = mouse.stderr.read()
        mouse.stderr.close()
        check(first.startswith('{"t":') and code == 0 and err == "",
              f"reader left: exit {code}, first line {first!r}, stderr {err!r}")

        table = [("/dev/full", [args.mscmouse, "--output", "json", "--replay", capture],
                  lambda: open("/dev/full", "w"), "No space left on device"),
                 # A shell's >&- is how a closed standard output comes about.
                 ("closed", ["sh", "-c", '"$0" --output json --replay "$1" >&-',
                             args.mscmouse, capture],
                  lambda: contextlib.nullcontext(subprocess.DEVNULL),
                  "standard output is closed")]
        for where, command, open_stdout, said in table:
            with open_stdout() as stdout:
                result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=subprocess.PIPE, text=True, timeout=TIMEOUT)
            check(result.returncode == 1 and said in result.stderr
                  and "pipe" not in result.stderr,
                  f"{where}: exit {result.returncode}, stderr {result.stderr!r}")


@case
def closing_the_master_fails_with_exit_1(args):
    with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path) as mouse:
        mouse.wait_ready()
        pty.close()
        code = mouse.wait()
        err = mouse.stderr_text()
        check(code == 1, f"exit {code} after hang-up; stderr: {err}")
        check(f"lost {pty.path}" in err and "--reconnect" in err,
              f"hang-up message should name the device and the way out: {err}")


@case
def reconnect_follows_a_repointed_symlink(args):
    with tempfile.TemporaryDirectory() as tmp:
        link = os.path.join(tmp, "ttyMOUSE")
        first = PtyPair()
        os.symlink(first.path, link)
        with start_mscmouse(args.mscmouse, link, "--reconnect") as mouse:
            mouse.wait_ready()
            first.write(encode_packet(5, 6))
            check(events_only(mouse.json_events(1)) == [(5, 6, 0)], "event before unplugging")
            first.close()
            mouse.wait_stderr("waiting for it to come back")
            # Back under its name but not yet usable: said once, not at every retry.
            not_a_tty = os.path.join(tmp, "not-a-tty")
            open(not_a_tty, "w").close()
            os.symlink(not_a_tty, link + ".new")
            os.replace(link + ".new", link)
            mouse.wait_stderr("still waiting")
            time.sleep(1.0)  # several retries, at 0.1 s doubling
            with PtyPair() as second:
                os.symlink(second.path, link + ".new")
                os.replace(link + ".new", link)
                mouse.wait_stderr("is back")
                check(is_8n2(second.termios(), termios.B1200),
                      f"new line not set up: {second.termios()}")
                second.write(encode_packet(-7, 8, LEFT))
                check(events_only(mouse.json_events(1)) == [(-7, 8, LEFT)], "event after replug")
                mouse.signal(signal.SIGINT)
                check(mouse.wait() == 0, f"exit after SIGINT: {mouse.stderr_text()}")
                err = mouse.stderr_text()
                check(err.count("still waiting") == 1 and "MSC: Failed" not in err,
                      f"the wait should be reported once: {err}")


def asan_options(option):
    """This environment's ASAN_OPTIONS with OPTION added."""
    return ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), option]))


def with_line_faults(args, **faults):
    """The environment that preloads tests/support/line_faults.c with faults."""
    env = dict(os.environ, LD_PRELOAD=args.line_faults, **faults)
    # A sanitized build checks that its runtime is loaded first.
    env["ASAN_OPTIONS"] = asan_options("verify_asan_link_order=0")
    return env


def stop_if_running(mouse, after):
    """SIGTERM once after seconds, if mouse still runs; its exit code."""
    try:
        mouse.proc.wait(after)
    except subprocess.TimeoutExpired:
        mouse.signal(signal.SIGTERM)
    return mouse.wait()


@case
def a_refused_line_is_said_once(args):
    """A line that refuses its settings, or has no UART behind it, is said
    once, in plain words: at start, with --reconnect at start, and when it is
    what comes back after a loss."""
    refused = "cannot set up {path} as 8N2 1200: Invalid argument"
    no_uart = "{path} has no working serial port behind it"
    table = [("refuses 8N2", "MSC_FAULT_REFUSE_TWO_STOP_BITS", [], refused),
             ("refuses 8N2, --reconnect", "MSC_FAULT_REFUSE_TWO_STOP_BITS", ["--reconnect"],
              refused),
             ("no UART", "MSC_FAULT_NO_UART", [], no_uart),
             ("no UART, --reconnect", "MSC_FAULT_NO_UART", ["--reconnect"], no_uart)]
    for name, fault, extra, said in table:
        with PtyPair() as pty:
            with start_mscmouse(args.mscmouse, pty.path, *extra,
                                env=with_line_faults(args, **{fault: pty.path})) as mouse:
                # Past several retries at 0.1 s doubling, should it wait.
                code = stop_if_running(mouse, 1.5)
                err = mouse.stderr_text()
                text = said.format(path=pty.path)
                check(code in (0, 1) and err.count(text) == 1 and "not a terminal" not in err,
                      f"{name}: exit {code}, {text!r} not said once: {err}")

    # What comes back after a loss refuses its settings: said once, however
    # many retries.
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as first, PtyPair() as refusing:
        link = os.path.join(tmp, "ttyMOUSE")
        os.symlink(first.path, link)
        env = with_line_faults(args, MSC_FAULT_REFUSE_TWO_STOP_BITS=refusing.path)
        with start_mscmouse(args.mscmouse, link, "--reconnect", env=env) as mouse:
            mouse.wait_ready()
            os.symlink(refusing.path, link + ".new")
            os.replace(link + ".new", link)
            first.close()
            mouse.wait_stderr("still waiting")
            time.sleep(1.5)  # several retries
            mouse.signal(signal.SIGTERM)
            check(mouse.wait() == 0, f"exit after SIGTERM: {mouse.stderr_text()}")
            err = mouse.stderr_text()
            check(err.count("cannot set up") == 1,
                  f"the refusal after the loss should be said once: {err}")


class LineHolder:
    """Another process that opens a line and never reads it, as a stray
    getty or a forgotten cat waiting on a terminal would."""

    def __init__(self, path):
        self.proc = subprocess.Popen(
            [sys.executable, "-c",
             "import os, sys, time\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
             "print('open', flush=True)\n"
             "time.sleep(60)\n", path],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        check(self.proc.stdout.readline() == "open\n", f"the holder could not open {path}")
        with open(f"/proc/{self.proc.pid}/comm") as f:
            self.command = f.read().strip()

    def named_in(self, text):
        return f"{self.proc.pid} ({self.command}" in text and f"kill {self.proc.pid}" in text

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


@case
def another_opener_of_the_line_is_named(args):
    """At start and after a reconnect, another process with the line open
    is named with the way to stop it, and the mouse is read on."""
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as first, PtyPair() as second:
        link = os.path.join(tmp, "ttyMOUSE")
        os.symlink(first.path, link)
        with LineHolder(first.path) as holder, start_mscmouse(args.mscmouse, link,
                                                              "--reconnect") as mouse:
            mouse.wait_ready()
            line = mouse.wait_stderr("is also open in")
            check(holder.named_in(line) and "never reach mscmouse" in line,
                  f"the other opener should be named: {line}")
            first.write(encode_packet(2, 3))
            check(events_only(mouse.json_events(1)) == [(2, 3, 0)], "event with a holder")
            with LineHolder(second.path) as other:
                os.symlink(second.path, link + ".new")
                os.replace(link + ".new", link)
                first.close()
                mouse.wait_stderr("is back")
                line = mouse.wait_stderr("is also open in")
                check(other.named_in(line) and not holder.named_in(line),
                      f"after the reconnect the new line's opener should be named: {line}")
                second.write(encode_packet(-4, 5, LEFT))
                check(events_only(mouse.json_events(1)) == [(-4, 5, LEFT)],
                      "event after the reconnect")
            mouse.signal(signal.SIGTERM)
            check(mouse.wait() == 0, f"exit after SIGTERM: {mouse.stderr_text()}")


@case
def reconnect_waits_for_a_device_absent_at_start(args):
    """A service started before its adapter is plugged in waits for it,
    saying once what it waits for; the capture is made once it is there."""
    with tempfile.TemporaryDirectory() as tmp:
        link = os.path.join(tmp, "ttyUSB0")
        capture = os.path.join(tmp, "later.cap")
        # Stopped while it waits: exit 0, and no capture of nothing.
        with start_mscmouse(args.mscmouse, link, "--reconnect", "--record", capture) as mouse:
            mouse.wait_stderr("waiting for")
            mouse.signal(signal.SIGHUP)
            code = mouse.wait()
            check(code == 0 and not os.path.exists(capture),
                  f"stopped while waiting: exit {code}, capture made {os.path.exists(capture)}; "
                  f"{mouse.stderr_text()}")
        with start_mscmouse(args.mscmouse, link, "--reconnect", "--record", capture) as mouse:
            line = mouse.wait_stderr("waiting for")
            check(link in line and "plug" in line, f"the wait does not say what for: {line}")
            time.sleep(0.8)  # several retries, at 0.1 s doubling
            check(mouse.proc.poll() is None and not os.path.exists(capture),
                  f"exit {mouse.proc.poll()}, capture made: {os.path.exists(capture)}")
            with PtyPair() as pty:
                os.symlink(pty.path, link)
                mouse.wait_ready()
                check(is_8n2(pty.termios(), termios.B1200), f"line not set up: {pty.termios()}")
                pty.write(encode_packet(4, -4, MIDDLE))
                check(events_only(mouse.json_events(1)) == [(4, -4, MIDDLE)], "first event")
                mouse.signal(signal.SIGTERM)
                check(mouse.wait() == 0, f"exit after SIGTERM: {mouse.stderr_text()}")
            err = mouse.stderr_text()
            check(err.count("waiting for") == 1 and "MSC: Failed" not in err,
                  f"the wait should be said once: {err}")
            check(os.path.exists(capture), "no capture once the device was there")


@case
def uinput_output_without_dev_uinput_says_how_to_load_it(args):
    # Where the install puts the file that loads uinput at boot, not /etc.
    boot_file = os.path.join(args.install_prefix, args.modules_load_dir, "mscmouse.conf")
    with PtyPair() as pty:
        result = run(args.mscmouse, "--output", "uinput", pty.path,
                     env=with_line_faults(args, MSC_FAULT_NO_UINPUT="1"))
    check(result.returncode == 1 and "cannot open /dev/uinput" in result.stderr
          and "modprobe uinput" in result.stderr and f"installed {boot_file} loads" in result.stderr,
          f"exit {result.returncode}, stderr {result.stderr!r}, should name {boot_file}")


def exit_status_text(text, start, end):
    """The part of text from start up to end, blanks folded, roff's \\- as -."""
    at = text.index(start)
    return " ".join(text[at:text.index(end, at + len(start))].replace("\\-", "-").split())


@case
def help_readme_and_man_page_agree_on_exit_status(args):
    with open(os.path.join(SOURCE_DIR, "README.md")) as f:
        readme = exit_status_text(f.read(), "Exit status:", "2 a usage error")
    with open(os.path.join(SOURCE_DIR, "install", "mscmouse.1.in")) as f:
        man = exit_status_text(f.read(), ".SH EXIT STATUS", ".SH FILES")
    shown = exit_status_text(run(args.mscmouse, "--help").stdout, "Exit status:", "usage error")
    for name, text in (("README", readme), ("man page", man), ("--help", shown)):
        for way_out in ("SIGINT", "Ctrl-C", "SIGTERM", "SIGHUP", "SIGQUIT", "--count",
                        "replay", "demo", "reader of the output"):
            check(way_out in text, f"the {name}'s exit status leaves out {way_out}: {text}")


@case
def second_instance_is_busy(args):
    with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path) as first:
        first.wait_ready()
        second = run(args.mscmouse, "--output", "json", pty.path)
        check(second.returncode == 1, f"second instance exit {second.returncode}")
        check(f"{pty.path} is busy: {first.proc.pid} (mscmouse) has it" in second.stderr
              and f"kill {first.proc.pid}" in second.stderr,
              f"the busy message should name the first instance: {second.stderr}")
        # The first one still has the mouse.
        pty.write(encode_packet(1, 1))
        check(events_only(first.json_events(1)) == [(1, 1, 0)], "first instance lost its mouse")


@case
def usage_and_missing_device_errors(args):
    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "ttyUSB9")
        result = run(args.mscmouse, missing)
        check(result.returncode == 1, f"missing device: exit {result.returncode}")
        check(f"cannot open {missing}: No such file or directory" in result.stderr
              and "plugged in" in result.stderr, f"missing device message: {result.stderr}")
    table = [(["--baud", "1201", "/dev/ttyS0"], "1201"),
             (["--output", "carrier-pigeon", "/dev/ttyS0"], "carrier-pigeon"),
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
    with tempfile.TemporaryDirectory() as tmp:
        result = run(args.mscmouse, "--replay", tmp)
        check(result.returncode == 1 and "is a directory" in result.stderr,
              f"replay of a directory: exit {result.returncode}, stderr {result.stderr!r}")
        capture = os.path.join(tmp, "mouse.cap")
        with open(capture, "w") as f:
            f.write("0.1 87 05 fd 03 fe\n")
        result = run(args.mscmouse, "--replay", capture, "--record", capture)
        with open(capture) as f:
            kept = f.read()
        check(result.returncode == 2 and "another file" in result.stderr
              and kept == "0.1 87 05 fd 03 fe\n",
              f"--record onto the replayed capture: exit {result.returncode}, "
              f"stderr {result.stderr!r}, file now {kept!r}")
    result = run(args.mscmouse, "--help")
    check(result.returncode == 0, f"--help exit {result.returncode}")
    for option in ("--baud", "--output", "--display", "--debug", "--count", "--stats",
                   "--reconnect", "--record", "--replay", "--raw", "--realtime", "--demo"):
        check(option in result.stdout, f"--help lacks {option}")
    check(result.stdout.count("(e.g.") >= 13, "every option should show an example")
    for program, name in ((args.mscmouse, "mscmouse"), (args.sim, "mscmouse-sim")):
        result = run(program, "--version")
        check(result.returncode == 0 and result.stdout == f"{name} {project_version()}\n",
              f"{name} --version: exit {result.returncode}, stdout {result.stdout!r}")


def project_version():
    """The VERSION of the top-level CMakeLists.txt's project()."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project("):
                return line.split("VERSION")[1].split()[0]
    raise TestFailure("no project() line in CMakeLists.txt")


@case
def sim_usage_errors(args):
    table = [(["--baud", "0x4b0"], "--baud: takes one of the rates 300, 600"),
             (["--repeat", "0x10"], "--repeat: takes a whole number from 0 to 1000000000"),
             (["--repeat", "-1"], "--repeat: takes a whole number from 0 to 1000000000"),
             (["--seed", "99999999999"], "--seed: takes a whole number from 0 to 4294967295"),
             (["--file", ""], "--file: takes a path"),
             (["--speed", "0x1p4"], "--speed: takes a number from 0.01 to 1000 in decimal digits"),
             (["--speed", "nan"], "--speed: takes a number from 0.01 to 1000 in decimal digits"),
             (["--speed", "1000.5"], "--speed: takes a number from 0.01 to 1000 in decimal")]
    for arguments, mentioned in table:
        result = run(args.sim, *arguments)
        check(result.returncode == 2 and mentioned in result.stderr,
              f"{arguments}: exit {result.returncode}, stderr {result.stderr!r}")


@case
def sim_ends_with_an_error_when_its_output_is_closed_or_fails(args):
    """Never spins: a closed standard output or a full device is an error,
    and a reader that leaves ends the run."""
    def closed_stdout():
        os.close(1)

    def pipe_without_reader():
        read_end, write_end = os.pipe()
        os.close(read_end)
        return write_end

    table = [("stdout closed", lambda: os.open(os.devnull, os.O_WRONLY), closed_stdout, 1,
              "standard output is closed"),
             ("stdout on /dev/full", lambda: os.open("/dev/full", os.O_WRONLY), None, 1,
              "No space left on device"),
             ("the reader left", pipe_without_reader, None, 0, "closed by its reader")]
    for name, make_stdout, before, want, said in table:
        stdout = make_stdout()
        try:
            result = subprocess.run([args.sim, "--stdout", "--fast", "--repeat", "0"],
                                    stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=subprocess.PIPE, text=True, timeout=TIMEOUT,
                                    preexec_fn=before)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{name}: mscmouse-sim still running after {TIMEOUT} s")
        finally:
            os.close(stdout)
        check(result.returncode == want and said in result.stderr,
              f"{name}: exit {result.returncode}, stderr {result.stderr!r}")


@case
def the_controlling_terminal_is_refused_as_device(args):
    with PtyPair() as pty:
        def take_the_pty_as_controlling_terminal():
            os.setsid()
            os.close(os.open(pty.path, os.O_RDWR))  # the first tty opened after setsid

        try:
            result = subprocess.run([args.mscmouse, "--output", "json", pty.path],
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=TIMEOUT,
                                    preexec_fn=take_the_pty_as_controlling_terminal)
        except subprocess.TimeoutExpired:
            raise TestFailure("mscmouse read its own controlling terminal as a mouse")
        check(result.returncode == 2
              and f"{pty.path} is the terminal mscmouse was started from" in result.stderr,
              f"exit {result.returncode}, stderr {result.stderr!r}")


@case
def closed_standard_fds_are_not_taken_by_the_signal_pipe(args):
    """Started with standard descriptors closed, mscmouse still reads the
    mouse: its messages do not go into its own signal pipe, which would take
    the lowest free numbers. With standard output closed, the first event
    has nowhere to go, and that ends the run as a failure."""
    for closed in ((0, 2), (1, 2), (0, 1, 2)):
        def close_them():
            for fd in closed:
                os.close(fd)

        with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
            capture = os.path.join(tmp, "mouse.cap")
            mouse = subprocess.Popen([args.mscmouse, "--output", "json", "--record", capture,
                                      pty.path], preexec_fn=close_them)
            try:
                wait_until(lambda: mouse.poll() is not None or is_8n2(pty.termios(),
                                                                      termios.B1200),
                           what=f"the line set up with fds {closed} closed")
                time.sleep(0.3)  # past the flush after raising the modem lines
                check(mouse.poll() is None,
                      f"fds {closed} closed: mscmouse ended at once with {mouse.returncode}")
                packet = encode_packet(3, 4)
                pty.write(packet)

                def recorded():
                    with open(capture) as f:
                        return packet.hex(" ") in f.read()

                wait_until(recorded, what=f"the packet recorded with fds {closed} closed")
                if 1 in closed:
                    code = mouse.wait(TIMEOUT)
                    check(code == 1, f"fds {closed} closed: exit {code} on an event with "
                                     "nowhere to go, not 1")
                else:
                    mouse.send_signal(signal.SIGTERM)
                    code = mouse.wait(TIMEOUT)
                    check(code == 0, f"fds {closed} closed: exit {code} after SIGTERM")
            finally:
                if mouse.poll() is None:
                    mouse.kill()
                    mouse.wait()


# What tests/app/captures/bug-report.cap holds: chunks that split packets, a
# stray byte, 0x80 as a move of -128 and 0x80 as a header (all three buttons).
CAPTURE_EVENTS = [(8, 5, 0), (-3, 2, LEFT), (10, 0, LEFT), (0, 0, 0), (2, 127, 0), (4, -4, 0),
                  (2, -2, LEFT | RIGHT | MIDDLE)]
CAPTURE_TIMES = [0.05, 0.15, 0.3, 0.3, 0.4, 0.45, 0.55]


@case
def replay_of_a_capture(args):
    capture = os.path.join(args.captures, "bug-report.cap")
    for pace in ([], ["--realtime"]):
        started = time.monotonic()
        result = run(args.mscmouse, "--output", "json", "--stats", "--replay", capture, *pace)
        elapsed = time.monotonic() - started
        check(result.returncode == 0, f"{pace}: exit {result.returncode}: {result.stderr}")
        events = [json.loads(line) for line in result.stdout.splitlines()]
        check(events_only(events) == CAPTURE_EVENTS,
              f"{pace}: events {events_only(events)} != {CAPTURE_EVENTS}")
        check([round(e["t"], 6) for e in events] == CAPTURE_TIMES,
              f"{pace}: times {[e['t'] for e in events]} != {CAPTURE_TIMES}")
        check("38 bytes read, 7 packets, 3 bytes skipped" in result.stderr,
              f"{pace}: stats: {result.stderr}")
        if pace:
            # Paced from the first chunk, at 0.05 s, to the last at 0.55 s.
            check(elapsed >= 0.5, f"--realtime replay took only {elapsed:.3f} s")
    # A capture begun an idle hour before its first byte: --realtime waits
    # from the first chunk, not from the start of the recording.
    with tempfile.TemporaryDirectory() as tmp:
        late = os.path.join(tmp, "late.cap")
        with open(late, "w") as f:
            f.write("3600.000000 87 05 fd 03 fe\n3600.100000 87 01 01 01 01\n")
        result = run(args.mscmouse, "--output", "json", "--replay", late, "--realtime")
        check(result.returncode == 0 and len(result.stdout.splitlines()) == 2,
              f"late capture: exit {result.returncode}, {result.stdout!r} {result.stderr!r}")


def proc_number(pid, file, key):
    """The number after key in /proc/PID/FILE (status: VmRSS in KiB; io: rchar)."""
    with open(f"/proc/{pid}/{file}") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


@case
def a_replay_streams_and_a_stop_ends_it_anywhere(args):
    """A replay feeds its source as it reads it: an endless dump in flat
    memory, and a stop signal ends the wait for a FIFO's writer, for bytes
    from a silent one, or in the middle of an endless source."""
    with tempfile.TemporaryDirectory() as tmp:
        fifo = os.path.join(tmp, "fifo.cap")
        os.mkfifo(fifo)
        silent_writer = []

        def open_writer():
            silent_writer.append(os.open(fifo, os.O_WRONLY))

        far = os.path.join(tmp, "far.cap")
        with open(far, "w") as f:
            f.write("0 87 05 fd 03 fe\n1000000000 87 01 01 01 01\n")
        table = [("the open of a FIFO with no writer", ["--replay", fifo], None),
                 ("the wait for a chunk 10^9 s away", ["--replay", far, "--realtime"], None),
                 ("the read of a FIFO whose writer is silent", ["--replay", fifo], open_writer),
                 ("an endless raw dump", ["--replay", "/dev/zero", "--raw", "--baud", "115200"],
                  None)]
        # Under AddressSanitizer freed memory waits in a quarantine of up to
        # 256 MB, which is no growth of the program's own.
        env = dict(os.environ, ASAN_OPTIONS=asan_options("quarantine_size_mb=0"))
        for name, arguments, meanwhile in table:
            mouse = subprocess.Popen([args.mscmouse, "--output", "json", "--stats", *arguments],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, env=env)
            try:
                if meanwhile:
                    meanwhile()
                if "/dev/zero" in arguments:
                    wait_until(lambda: proc_number(mouse.pid, "io", "rchar") > 64_000_000,
                               what="64 MB read from /dev/zero")
                    # The dump is fed as it is read: a few MB, not the 64 read.
                    rss = proc_number(mouse.pid, "status", "VmRSS")
                    check(rss < 40_000, f"{name}: {rss} KiB resident after 64 MB read")
                else:
                    time.sleep(0.3)
                check(mouse.poll() is None, f"{name}: ended before the stop")
                mouse.send_signal(signal.SIGTERM)
                try:
                    code = mouse.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    raise TestFailure(f"{name}: SIGTERM did not end the replay")
                err = mouse.stderr.read()
                check(code == 0 and "SIGTERM received" in err,
                      f"{name}: exit {code}; stderr {err!r}")
            finally:
                if mouse.poll() is None:
                    mouse.kill()
                    mouse.wait()
                mouse.stderr.close()
                for fd in silent_writer:
                    os.close(fd)
                silent_writer.clear()

        # A bad line N: lines 1..N-1 are fed, then the run ends naming line N.
        capture = os.path.join(tmp, "bad-end.cap")
        with open(capture, "w") as f:
            f.write("0.1 " + encode_packet(1, 2).hex(" ") + "\n")
            f.write("0.2 " + encode_packet(3, 4).hex(" ") + "\n")
            f.write("0.3 87 zz\n")
        result = run(args.mscmouse, "--output", "json", "--replay", capture)
        events = [json.loads(line) for line in result.stdout.splitlines()]
        check(result.returncode == 1 and events_only(events) == [(1, 2, 0), (3, 4, 0)]
              and "line 3" in result.stderr,
              f"bad last line: exit {result.returncode}, events {events}, {result.stderr!r}")


@case
def count_stops_early_without_calling_the_rest_skipped(args):
    with tempfile.TemporaryDirectory() as tmp:
        capture = os.path.join(tmp, "four.cap")
        with open(capture, "w") as f:
            f.write("0.1 " + (encode_packet(1, 1) * 4).hex(" ") + "\n")
        result = run(args.mscmouse, "--output", "json", "--stats", "--count", "1",
                     "--replay", capture)
        check(result.returncode == 0 and len(result.stdout.splitlines()) == 1,
              f"exit {result.returncode}, events {result.stdout!r}")
        check("20 bytes read, 4 packets, 0 bytes skipped" in result.stderr
              and "3 events came after the --count limit" in result.stderr
              and "hint" not in result.stderr, f"stats: {result.stderr}")
        # A leading zero does not make the number octal.
        with open(capture, "w") as f:
            f.write("0.1 " + (encode_packet(1, 1) * 12).hex(" ") + "\n")
        result = run(args.mscmouse, "--output", "json", "--count", "010", "--replay", capture)
        check(result.returncode == 0 and len(result.stdout.splitlines()) == 10,
              f"--count 010: exit {result.returncode}, events {result.stdout!r}")


@case
def debug_dump_reaches_stderr_as_the_driver_words_it(args):
    capture = os.path.join(args.captures, "bug-report.cap")
    result = run(args.mscmouse, "--output", "json", "--debug", "--count", "1", "--replay", capture)
    check(result.returncode == 0, f"exit {result.returncode}: {result.stderr}")
    check(result.stderr.startswith("Size=5: 87, 04, fd, 04, fe, \n"),
          f"dump should start with the first chunk: {result.stderr!r}")
    check(len(result.stdout.splitlines()) == 1, f"--count 1 printed {result.stdout!r}")
    quiet = run(args.mscmouse, "--output", "json", "--replay", capture)
    check("Size=" not in quiet.stderr, f"dump without --debug: {quiet.stderr!r}")


@case
def replay_of_a_raw_dump(args):
    dump = os.path.join(args.captures, "drag.bin")
    expected = [(0, 0, LEFT)] + [(8, 3, LEFT)] * 16 + [(0, 0, 0)]
    for pace in ([], ["--realtime"]):
        result = run(args.mscmouse, "--output", "json", "--replay", dump, "--raw", "--baud",
                     "9600", *pace)
        check(result.returncode == 0, f"{pace}: exit {result.returncode}: {result.stderr}")
        events = [json.loads(line) for line in result.stdout.splitlines()]
        check(events_only(events) == expected, f"{pace}: events {events_only(events)}")
        # At 9600 baud a dump goes in 8 bytes (about 10 ms) at a time, each
        # chunk stamped with the time its last byte would have arrived.
        times = [round(e["t"], 6) for e in events]
        ends = [min(math.ceil(5 * (i + 1) / 8) * 8, 90) for i in range(len(expected))]
        want = [round(end * 11 / 9600, 6) for end in ends]
        check(times == want, f"{pace}: times {times} != {want}")


@case
def record_then_replay_gives_the_same_events(args):
    with tempfile.TemporaryDirectory() as tmp:
        capture = os.path.join(tmp, "mouse.cap")
        motions = MOTIONS[:5]
        with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path, "--record", capture,
                                              "--count", str(len(motions))) as mouse:
            mouse.wait_ready()
            sent = b"".join(encode_packet(*m) for m in motions)
            pty.write(sent, chunks=[3, 4, 5, 6, 7])
            live = mouse.json_events(len(motions))
            check(mouse.wait() == 0, f"--count exit: {mouse.stderr_text()}")
        check(events_only(live) == motions, f"live events {events_only(live)}")
        with open(capture) as f:
            lines = [line.split() for line in f if not line.startswith("#")]
        recorded = bytes(int(byte, 16) for line in lines for byte in line[1:])
        check(recorded == sent, f"capture holds {recorded.hex()}, sent {sent.hex()}")
        with open(capture) as f:
            header = f.readline()
        check(header.startswith("# mscmouse capture, format 2, written by mscmouse "),
              f"capture header {header!r}")
        # Each event's "t" is the time of the chunk it came in, counted in
        # the capture from the first chunk: equal events at the same offsets
        # mean the replay cut the stream where the live run did.
        result = run(args.mscmouse, "--output", "json", "--replay", capture)
        replayed = [json.loads(line) for line in result.stdout.splitlines()]
        check(events_only(replayed) == events_only(live)
              and all(abs((r["t"] - replayed[0]["t"]) - (e["t"] - live[0]["t"])) < 2e-6
                      for r, e in zip(replayed, live)),
              f"replay {replayed} != live {live}")
        check(lines[0][0] == "0.000000", f"the first chunk is at {lines[0][0]}, not 0")


@case
def a_capture_survives_a_failed_start_and_is_never_its_own_source(args):
    """The capture is made only once the run can start, and never on the
    device or the file being read, whatever name they are given."""
    kept = "0.100000 87 05 fd 03 fe\n"
    with tempfile.TemporaryDirectory() as tmp:
        capture = os.path.join(tmp, "keep.cap")
        same_capture = os.path.join(tmp, "same.cap")
        missing = os.path.join(tmp, "ttyUSB9")
        with open(capture, "w") as f:
            f.write(kept)
        os.link(capture, same_capture)
        with PtyPair() as pty:
            device_link = os.path.join(tmp, "ttyMOUSE")
            os.symlink(pty.path, device_link)
            table = [("a missing device", [missing], 1, "No such file"),
                     ("a missing capture to replay", ["--replay", os.path.join(tmp, "no.cap")],
                      1, "No such file"),
                     ("a busy device", [pty.path], 1, "is busy"),
                     ("the device itself", ["--record", device_link, pty.path], 2, "itself"),
                     ("a hard link to the replayed capture",
                      ["--record", same_capture, "--replay", capture], 2, "another file")]
            with start_mscmouse(args.mscmouse, pty.path) as holder:
                holder.wait_ready()
                for name, arguments, code, said in table:
                    if "--record" not in arguments:
                        arguments = ["--record", capture, *arguments]
                    result = run(args.mscmouse, "--output", "json", *arguments)
                    with open(capture) as f:
                        now = f.read()
                    check(result.returncode == code and said in result.stderr and now == kept,
                          f"{name}: exit {result.returncode}, stderr {result.stderr!r}, "
                          f"capture now {now!r}")


@case
def a_capture_across_a_reconnect_replays_the_live_events(args):
    """Live, the torn packet of a lost device is dropped; the capture marks
    the loss, so that its replay drops it too and gives the live events."""
    with tempfile.TemporaryDirectory() as tmp:
        link = os.path.join(tmp, "ttyMOUSE")
        capture = os.path.join(tmp, "across.cap")
        first = PtyPair()
        os.symlink(first.path, link)
        with start_mscmouse(args.mscmouse, link, "--reconnect", "--record", capture) as mouse:
            mouse.wait_ready()
            first.write(encode_packet(5, 6) + encode_packet(9, 9, LEFT)[:3])
            live = mouse.json_events(1)
            time.sleep(0.1)  # the torn packet is read before the line goes
            first.close()
            mouse.wait_stderr("waiting for it to come back")
            with PtyPair() as second:
                os.symlink(second.path, link + ".new")
                os.replace(link + ".new", link)
                mouse.wait_stderr("is back")
                second.write(encode_packet(-7, 8, RIGHT))
                live += mouse.json_events(1)
                mouse.signal(signal.SIGINT)
                check(mouse.wait() == 0, f"exit after SIGINT: {mouse.stderr_text()}")
        check(events_only(live) == [(5, 6, 0), (-7, 8, RIGHT)], f"live events {live}")
        with open(capture) as f:
            text = f.read()
        check(" lost\n" in text, f"no loss in the capture: {text!r}")
        result = run(args.mscmouse, "--output", "json", "--stats", "--replay", capture)
        replayed = [json.loads(line) for line in result.stdout.splitlines()]
        check(result.returncode == 0 and events_only(replayed) == events_only(live),
              f"replay {events_only(replayed)} != live {events_only(live)}; {result.stderr}")
        check("13 bytes read, 2 packets, 3 bytes skipped" in result.stderr,
              f"replay stats: {result.stderr}")


@case
def sim_on_a_pty_feeds_mscmouse(args):
    sim = Mouse(args.sim, "--script", "square", "--speed", "8")
    try:
        path = sim.out.readline()
        check(path and path.startswith("/dev/"), f"sim printed {path!r}")
        with start_mscmouse(args.mscmouse, path, "--count", "24") as mouse:
            events = events_only(mouse.json_events(24))
            check(mouse.wait() == 0, f"exit: {mouse.stderr_text()}")
        want = [(20, 0, 0)] * 6 + [(0, 20, 0)] * 6 + [(-20, 0, 0)] * 6 + [(0, -20, 0)] * 6
        check(events == want, f"square: {events}")
        check(sim.wait() == 0, f"sim exit: {sim.stderr_text()}")
    finally:
        sim.kill()


@case
def demo_prints_events_and_stats(args):
    result = run(args.mscmouse, "--demo", timeout=30)
    check(result.returncode == 0, f"demo exit {result.returncode}: {result.stderr}")
    lines = result.stdout.splitlines()
    check(len(lines) == 90 and all("buttons:" in line for line in lines),
          f"demo printed {len(lines)} event lines: {lines[:3]}")
    check("buttons: left" in result.stdout and "buttons: middle" in result.stdout,
          "demo should click")
    check("450 bytes read, 90 packets, 0 bytes skipped" in result.stderr,
          f"demo stats: {result.stderr}")


if __name__ == "__main__":
    sys.exit(run_case_main(CASES, ["--mscmouse", "--sim", "--captures", "--line-faults",
                                   "--install-prefix", "--modules-load-dir"]))
