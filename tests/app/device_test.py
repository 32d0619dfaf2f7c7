# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse reading a mouse on a serial line: real
pseudo-terminals stand in for the line, and a preloaded library gives one
path the faults of a real one.

Run one case: device_test.py --mscmouse PATH --line-faults LIBRARY
    --unit-file PATH CASE
"""

import contextlib
import json
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import TIMEOUT, TestFailure, case, check, main, wait_until  # noqa: E402
from pty_fixture import (LEFT, MIDDLE, LineHolder, LineReader, PtyPair, encode_packet,  # noqa: E402
                         end, events_only, is_8n2, run, start_mscmouse)
from mscmouse_runs import (HEADERS_IN_NOISE, MICROSOFT, MOTIONS, TOO_FAST, Sim,  # noqa: E402
                           with_line_faults)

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
def a_stop_while_the_line_is_put_back_still_puts_it_back(args):
    """The put-back after a stop takes long (a loaded machine): the backstop,
    or a second stop signal, ends the process then, and the line must still
    be put back as it was found. The same for a stop that comes while the
    line is being set up, just after it took 8N2."""
    table = [("put-back, then the backstop", "MSC_FAULT_SLOW_PUT_BACK", False),
             ("put-back, then a second SIGTERM", "MSC_FAULT_SLOW_PUT_BACK", True),
             ("set-up, then the backstop", "MSC_FAULT_SLOW_SET_UP", False),
             ("set-up, then a second SIGTERM", "MSC_FAULT_SLOW_SET_UP", True)]
    for how, fault, second_stop in table:
        with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
            before = pty.termios()
            mark = os.path.join(tmp, "stalled")
            env = with_line_faults(args, **{fault: pty.path}, MSC_FAULT_STALL_MARK=mark)
            with start_mscmouse(args.mscmouse, pty.path, env=env) as mouse:
                if fault == "MSC_FAULT_SLOW_PUT_BACK":
                    mouse.wait_ready()
                    mouse.signal(signal.SIGTERM)
                wait_until(lambda: os.path.exists(mark), what=f"{how}: the stall begun")
                if fault == "MSC_FAULT_SLOW_SET_UP":
                    check(is_8n2(pty.termios(), termios.B1200),
                          f"{how}: the line is not 8N2 yet: {pty.termios()}")
                    mouse.signal(signal.SIGTERM)
                if second_stop:
                    mouse.signal(signal.SIGTERM)
                code = mouse.wait()
                check(code == 0, f"{how}: exit {code}; stderr: {mouse.stderr_text()}")
            after = pty.termios()
            check(after == before,
                  f"{how}: line not put back:\nbefore {before}\nafter  {after}")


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
        err = LineReader(mouse.stderr.fileno())
        writer = PacketsFlowing(pty, encode_packet(1, 1) * 800, pause=0)
        try:
            # A pty whose slave nobody has open throws away what its master is
            # given, so the bytes written say nothing until mscmouse has the
            # line; a signal sent before then meets no handler of its own.
            said = []
            while not said or said[-1] is not None and "reading" not in said[-1]:
                said.append(err.readline())
            check(said[-1] is not None, f"{name}: mscmouse did not start reading: {said}")
            # Many times what the pty holds unread: mscmouse is reading a
            # stream that never pauses when the signal comes.
            start = writer.written
            wait_until(lambda: writer.written - start > 256_000,
                       what="256 kB written to the line once mscmouse reads it")
            mouse.send_signal(signum)
            try:
                code = mouse.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                raise TestFailure(f"mscmouse did not stop on {name} while the line kept sending")
            text = "\n".join(err.read_all())
            check(code == 0 and f"{name} received" in text, f"{name}: exit {code}; stderr: {text}")
        finally:
            # Before the master closes: the next case's pty may get its number.
            writer.stop()
            end(mouse)
            mouse.stderr.close()


class PacketsFlowing:
    """A mouse that never pauses: writes chunk to the line over and over, as
    fast as the line takes it (with pause seconds between writes), until
    stop(); written counts the bytes the line took."""

    def __init__(self, pty, chunk, pause=0.002):
        self.stopped = threading.Event()
        self.written = 0
        os.set_blocking(pty.master, False)

        def feed():
            while not self.stopped.is_set():
                try:
                    self.written += os.write(pty.master, chunk)
                except BlockingIOError:
                    select.select([], [pty.master], [], 0.05)
                except OSError:
                    return
                if pause:
                    time.sleep(pause)

        self.thread = threading.Thread(target=feed, daemon=True)
        self.thread.start()

    def stop(self):
        self.stopped.set()
        self.thread.join()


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
            writer = PacketsFlowing(pty, encode_packet(1, 1) * 50)
            try:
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
                writer.stop()
                end(mouse)
                mouse.stderr.close()
                os.close(read_end)
            after = pty.termios()
            check(after == before, f"{name}: line not restored:\nbefore {before}\nafter  {after}")


STATS = re.compile(r"stats for .*: (\d+) bytes read, (\d+) packets, (\d+) bytes skipped")
AFTER_STOP = re.compile(r"(\d+) events of the last read came after the stop")

# Ways a stop lands in the middle of a read's events: the output blocks and a
# stop signal comes, or the reader of the output goes away.
STOPS_MID_READ = [
    ("SIGTERM while standard output blocks", "signal"),
    ("the reader of standard output leaves", "reader leaves"),
]


def stats_of(what, err):
    found = STATS.search(err)
    check(found, f"{what}: no stats line: {err}")
    after_stop = AFTER_STOP.search(err)
    return tuple(int(n) for n in found.groups()), int(after_stop.group(1)) if after_stop else 0


@case
def stats_after_a_stop_agree_with_a_replay_of_the_capture(args):
    for what, stop in STOPS_MID_READ:
        with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
            capture = os.path.join(tmp, "run.cap")
            read_end, write_end = os.pipe()
            mouse = subprocess.Popen(
                [args.mscmouse, "--output", "json", "--stats", "--record", capture, pty.path],
                stdin=subprocess.DEVNULL, stdout=write_end, stderr=subprocess.PIPE, text=True)
            os.close(write_end)
            delivered = b""
            writer = PacketsFlowing(pty, encode_packet(1, -1) * 50)
            try:
                if stop == "signal":
                    def full():
                        waiting = pipe_bytes_waiting(read_end)
                        time.sleep(0.3)
                        return waiting > 16384 and pipe_bytes_waiting(read_end) == waiting
                    wait_until(full, what=f"{what}: standard output's pipe filled")
                    mouse.send_signal(signal.SIGTERM)
                    code = mouse.wait(TIMEOUT)
                    os.set_blocking(read_end, False)
                    while chunk := os.read(read_end, 65536):
                        delivered += chunk
                else:
                    wait_until(lambda: pipe_bytes_waiting(read_end) > 4096,
                               what=f"{what}: events arrived")
                    os.close(read_end)
                    read_end = None
                    code = mouse.wait(TIMEOUT)
                err = mouse.stderr.read()
            finally:
                writer.stop()
                end(mouse)
                mouse.stderr.close()
                if read_end is not None:
                    os.close(read_end)
            check(code == 0, f"{what}: exit {code}; stderr: {err}")
            live, after_stop = stats_of(f"{what}: live", err)
            check("hint" not in err, f"{what}: a hint after a stop: {err}")
            replay = run(args.mscmouse, "--replay", capture, "--stats", "--output", "json")
            check(replay.returncode == 0, f"{what}: replay exit {replay.returncode}: "
                                          f"{replay.stderr}")
            replayed, _ = stats_of(f"{what}: replay", replay.stderr)
            check(live == replayed, f"{what}: live (bytes, packets, skipped) {live} but the "
                                    f"replay of its capture {replayed}; stderr: {err}")
            if stop == "signal":
                lines = delivered.count(b"\n")
                events = replay.stdout.count("\n")
                check(lines + after_stop == events,
                      f"{what}: {lines} events delivered and {after_stop} said to come after "
                      f"the stop, but the capture replays as {events}")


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
            # Back under its name but not yet usable: said once, not at every
            # retry. Repointed before the unplug: a retry must not find the
            # closed pty's number, which the next pty made on the machine
            # (another test's) takes.
            not_a_tty = os.path.join(tmp, "not-a-tty")
            open(not_a_tty, "w").close()
            os.symlink(not_a_tty, link + ".new")
            os.replace(link + ".new", link)
            first.close()
            mouse.wait_stderr("waiting for it to come back")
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


def stop_if_running(mouse, after):
    """SIGTERM once after seconds, if mouse still runs; its exit code."""
    try:
        mouse.proc.wait(after)
    except subprocess.TimeoutExpired:
        mouse.signal(signal.SIGTERM)
    return mouse.wait()


@case
def refused_modem_lines_are_said_and_the_line_is_read_on(args):
    """A mouse may be powered some other way than from DTR and RTS: the
    program says once that they were refused, and reads the line on."""
    with PtyPair() as pty:
        env = with_line_faults(args, MSC_FAULT_REFUSE_MODEM_LINES=pty.path)
        with start_mscmouse(args.mscmouse, pty.path, env=env) as mouse:
            mouse.wait_ready()
            pty.write(encode_packet(3, -4, LEFT))
            check(events_only(mouse.json_events(1)) == [(3, -4, LEFT)],
                  "event on a line whose modem lines were refused")
            mouse.signal(signal.SIGTERM)
            check(mouse.wait() == 0, f"exit after SIGTERM: {mouse.stderr_text()}")
            said = f"cannot raise DTR and RTS on {pty.path} (Input/output error)"
            err = mouse.stderr_text()
            check(err.count(said) == 1, f"the refusal is not said once: {err}")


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
def the_other_openers_are_named_in_agreeing_number(args):
    table = [(1, "bytes it reads never reach mscmouse", "Stop it ("),
             (2, "bytes they read never reach mscmouse", "Stop them (")]
    for count, reads, stop in table:
        with PtyPair() as pty, contextlib.ExitStack() as holders:
            others = [holders.enter_context(LineHolder(pty.path)) for _ in range(count)]
            with start_mscmouse(args.mscmouse, pty.path) as mouse:
                line = mouse.wait_stderr("is also open in")
                check(all(other.named_in(line) for other in others) and reads in line and
                      stop in line, f"{count} other openers: {line}")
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
    # Where the install puts the unit that loads uinput for itself.
    unit_file = args.unit_file
    with PtyPair() as pty:
        result = run(args.mscmouse, "--output", "uinput", pty.path,
                     env=with_line_faults(args, MSC_FAULT_NO_UINPUT="1"))
    check(result.returncode == 1 and "cannot open /dev/uinput" in result.stderr
          and "modprobe uinput" in result.stderr
          and f"installed {unit_file} loads it for itself" in result.stderr,
          f"exit {result.returncode}, stderr {result.stderr!r}, should name {unit_file}")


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
def a_missing_device_is_named_with_the_way_out(args):
    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "ttyUSB9")
        result = run(args.mscmouse, missing)
    check(result.returncode == 1
          and f"cannot open {missing}: No such file or directory" in result.stderr
          and "plugged in" in result.stderr,
          f"missing device: exit {result.returncode}, stderr {result.stderr!r}")


@case
def each_failure_is_one_message_with_or_without_debug(args):
    # (what fails, the device, what the one message says). The driver is
    # asked only once the line opens, so its bare "MSC: Failed to ..." line
    # never comes beside the message, not even under --debug.
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty, \
            start_mscmouse(args.mscmouse, pty.path) as first:
        first.wait_ready()
        rows = [("a missing device", os.path.join(tmp, "ttyUSB9"), "No such file or directory"),
                ("not a terminal", os.devnull, "is not a serial device"),
                ("a busy line", pty.path, f"is busy: {first.proc.pid} (mscmouse)")]
        for what, device, says in rows:
            for debug in ([], ["--debug"]):
                result = run(args.mscmouse, *debug, "--output", "json", device)
                lines = result.stderr.splitlines()
                check(result.returncode == 1 and len(lines) == 1 and says in lines[0]
                      and lines[0].startswith("mscmouse: "),
                      f"{what} {debug}: exit {result.returncode}, expected 1 with one mscmouse: "
                      f"line saying {says!r}; stderr {result.stderr!r}")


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
                # The capture is begun once the device is up, past the flush of
                # what came before the modem lines were raised: a packet written
                # on seeing 8N2 alone can be flushed away on a loaded machine.
                wait_until(lambda: mouse.poll() is not None or
                           (os.path.exists(capture) and os.path.getsize(capture) > 0),
                           what=f"the capture begun with fds {closed} closed")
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
                end(mouse)


def read_events(mouse, quiet=0.3):
    """Every JSON event mscmouse has written, until none comes for quiet s."""
    events = []
    while True:
        line = mouse.out.readline(quiet)
        if line is None:
            return events
        events.append(json.loads(line))


@case
def scroll_button_scrolls_and_still_clicks(args):
    """Held, the scroll button scrolls in proportion and moves nothing;
    pressed and released within the dead zone it clicks; without
    --scroll-button the same packets are plain motion and middle."""
    held = [(0, 0, MIDDLE), (0, 10, MIDDLE), (5, -20, MIDDLE), (0, 0, 0)]
    click = [(0, 0, MIDDLE), (1, -2, MIDDLE), (0, 0, 0)]
    rows = [
        ("--scroll-button middle", ["--scroll-button", "middle"],
         [{"dx": 0, "dy": 0, "buttons": 0}, {"scroll_x": 0, "scroll_y": 80, "buttons": 0},
          {"scroll_x": 40, "scroll_y": -160, "buttons": 0}, {"dx": 0, "dy": 0, "buttons": 0},
          # The click: nothing at the press and the shake, then press and release.
          {"dx": 0, "dy": 0, "buttons": 0}, {"dx": 0, "dy": 0, "buttons": 0},
          {"dx": 0, "dy": 0, "buttons": MIDDLE}, {"dx": 0, "dy": 0, "buttons": 0}]),
        ("no --scroll-button", [],
         [{"dx": dx, "dy": dy, "buttons": b} for dx, dy, b in held + click]),
    ]
    for what, options, expected in rows:
        with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path, *options) as mouse:
            mouse.wait_ready()
            pty.write(b"".join(encode_packet(*m) for m in held + click))
            events = [{k: v for k, v in e.items() if k != "t"}
                      for e in mouse.json_events(len(expected))]
            check(events == expected, f"{what}: events\n{events}\n!= {expected}")


@case
def a_stream_that_is_no_mouse_systems_mouse_is_said_once_and_held_back(args):
    """Bytes that are no Mouse Systems mouse at this rate: one line within
    2 s with the cause and the --diagnose command, no event while they go
    on, and a mouse at the right rate afterwards flows at once."""
    rows = [("a 2400-baud mouse read at 1200", TOO_FAST, "another rate than 1200 baud"),
            ("a mouse in Microsoft mode", MICROSOFT, "Microsoft mode"),
            ("headers among noise", HEADERS_IN_NOISE, "another rate than 1200 baud")]
    sound = [encode_packet(n, -n, LEFT if n % 2 else 0) for n in range(1, 11)]
    for what, noise, cause in rows:
        with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path) as mouse:
            mouse.wait_ready()
            started = time.monotonic()
            pty.write(noise, chunks=[8] * (len(noise) // 8))
            line = mouse.wait_stderr("do not frame as Mouse Systems packets", timeout=2)
            check(time.monotonic() - started < 2, f"{what}: said after 2 s")
            check(cause in line and f"mscmouse --diagnose {pty.path}" in line,
                  f"{what}: the line names no cause or command: {line}")
            before = read_events(mouse)
            pty.write(noise * 3, chunks=[16] * (len(noise) * 3 // 16))
            pty.write(b"".join(sound), chunks=[5] * len(sound))
            mouse.wait_stderr("again")
            after = read_events(mouse)
            # The first four packets tell the stream is sound again.
            expected = [(n, -n, LEFT if n % 2 else 0) for n in range(5, 11)]
            check(events_only(after) == expected,
                  f"{what}: events after the line {events_only(after)} != {expected} "
                  f"(before it: {events_only(before)})")
            mouse.signal()
            mouse.wait()
            said = [line for line in mouse.stderr_lines if "Mouse Systems packets" in line]
            check(len(said) == 2, f"{what}: said more than once each way: {said}")



@case
def a_live_mouse_at_another_rate_or_in_microsoft_mode_is_said_within_2_s(args):
    """mscmouse-sim's mouse sending at 2400 baud, or in Microsoft mode, bit
    by bit as a reader at 1200 receives it: the line within 2 s of the
    reading line, and no event after it."""
    rows = [("a 2400-baud mouse", ["--mouse-baud", "2400"], "another rate than 1200 baud"),
            ("a Microsoft-mode mouse", ["--protocol", "microsoft"], "Microsoft mode")]
    for what, options, cause in rows:
        with Sim(args.sim, "--script", "random", *options) as sim, \
                start_mscmouse(args.mscmouse, sim.path) as mouse:
            mouse.wait_ready()
            started = time.monotonic()
            line = mouse.wait_stderr("do not frame as Mouse Systems packets", timeout=2)
            check(time.monotonic() - started < 2, f"{what}: said after 2 s")
            check(cause in line, f"{what}: the line names another cause: {line}")
            read_events(mouse)
            time.sleep(1)
            after = read_events(mouse)
            check(after == [], f"{what}: events after the line: {after}")


if __name__ == "__main__":
    sys.exit(main(["--mscmouse", "--line-faults", "--unit-file", "--sim"]))
