#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the module must keep inside a real Xorg whatever its lines do: a
burst or a flood faster than any serial mouse, a line another process holds,
many mice in one server. Read back by real clients: x_answer_times (one
XQueryPointer round trip after another, each timed), XQueryPointer and the
server's log; the server's memory from /proc.

The bounds are the functional limits a desktop needs (a client answered
within 100 ms, the server grown by less than 64 MB), not speed goals: a
loaded machine stays far inside them, a module that does unbounded work on
the server's threads does not.

Run one case: xorg_load_test.py --module-dir DIR --pointer-state PATH
--mscmouse PATH --snippet PATH --answer-times PATH CASE
"""

import os
import select
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import TIMEOUT, TestFailure, case, check, main, wait_until  # noqa: E402
from pty_fixture import LEFT, encode_packet  # noqa: E402
import xorg_fixture as xf  # noqa: E402
from xorg_session import FLAT, MAIN, session  # noqa: E402

ANSWER_BOUND_MS = 100
GROWTH_BOUND_KIB = 64 * 1024
# Round trips are paced, so that the client itself does not load the server.
ROUND_TRIP_EVERY_MS = 5


def memory_kib(pid, field):
    """VmRSS (resident now) or VmHWM (the most it was resident) of pid."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise TestFailure(f"/proc/{pid}/status has no {field}")


def write_all(fd, data, deadline=None):
    """Writes data as fast as the pty takes it; stops at deadline when
    one is given. Returns the bytes written."""
    view = memoryview(data)
    written = 0
    while view and (deadline is None or time.monotonic() < deadline):
        _, ready, _ = select.select([], [fd], [], 0.1)
        if ready:
            count = os.write(fd, view)
            written += count
            view = view[count:]
    return written


class AnswerTimes:
    """x_answer_times on the server for seconds: [(sent at, ns; answer, ms)]."""

    def __init__(self, s, binary, seconds):
        self.proc = subprocess.Popen([binary, s.server.display, str(seconds),
                                      str(ROUND_TRIP_EVERY_MS)],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.seconds = seconds
        ready = self.proc.stdout.readline()
        check(ready == "ready\n", f"x_answer_times did not start: {ready!r}")

    def answers(self):
        try:
            out, _ = self.proc.communicate(timeout=self.seconds + 60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise TestFailure(f"the server left a client unanswered for over "
                                 f"{self.seconds + 60} s")
        check(self.proc.returncode == 0, f"x_answer_times failed: {self.proc.returncode}")
        return [(int(sent), int(took) / 1000) for sent, took in
                (line.split() for line in out.splitlines())]


def worst(answers, start_ns, end_ns):
    """The longest answer to a request sent between start and end, in ms."""
    inside = [took for sent, took in answers if start_ns <= sent < end_ns]
    check(inside, "no round trip in the window measured")
    return max(inside)


def settle(s, name=MAIN):
    """After a flood: what is left of a packet is finished by data bytes
    (skipped as strays after it), then clicks until one shows, so that what
    the module may drop right after a flood is not counted against it."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        s.mouse(name).write(b"\x00" * 4 + encode_packet(0, 0, LEFT))
        try:
            wait_until(lambda: s.pointer.state()[1] == (1, 0, 0), timeout=1.0,
                          what="a click after the flood")
            break
        except TestFailure:
            if time.monotonic() > deadline:
                raise TestFailure(f"{name}: no click shows within {TIMEOUT} s after the "
                                     "flood")
    s.mouse(name).write(encode_packet(0, 0, 0))
    s.pointer.wait_buttons((0, 0, 0), "the click after the flood released")


@case
def a_burst_of_clicks_grows_the_server_by_less_than_64_mb(args):
    # 256 KiB of click packets written at once, as from a pty, a USB adapter
    # that ignores the rate, or a broken one; a mouse at 1200 baud sends 109
    # bytes a second.
    clicks = (encode_packet(0, 0, LEFT) + encode_packet(0, 0, 0)) * (256 * 1024 // 10)
    with session(args) as s:
        s.wait_reading()
        s.check_moves([(3, 3)], (403, 303))
        pid = s.server.proc.pid
        before = memory_kib(pid, "VmRSS")
        write_all(s.mouse().pty.master, clicks)
        settle(s)
        s.server.check_running()
        # The peak, whenever it was: memory that was taken and given back
        # stalled the server as well.
        grown = memory_kib(pid, "VmHWM") - before
        print(f"Xorg resident {before // 1024} MB before the burst, peak {(before + grown) // 1024} "
              "MB")
        check(grown < GROWTH_BOUND_KIB,
                 f"Xorg grew by {grown // 1024} MB (resident {before // 1024} MB before, peak "
                 f"{(before + grown) // 1024} MB) for {len(clicks)} bytes of clicks; the bound is "
                 f"{GROWTH_BOUND_KIB // 1024} MB")
        s.check_moves([(7, -5), (-2, 9)], (405, 304))


@case
def a_flood_of_motion_leaves_clients_answered_within_100_ms(args):
    seconds = 2.0
    # Moves that cancel out, so that whatever is coalesced or dropped the
    # pointer stays on the screen.
    motion = (encode_packet(1, 1) + encode_packet(-1, -1)) * 4096
    with session(args) as s:
        s.wait_reading()
        s.check_moves([(3, 3)], (403, 303))
        answers = AnswerTimes(s, args.answer_times, seconds + 2)
        time.sleep(0.5)  # the answers before the flood, for the report
        start = time.monotonic_ns()
        deadline = time.monotonic() + seconds
        flooded = 0
        while time.monotonic() < deadline:
            flooded += write_all(s.mouse().pty.master, motion, deadline)
        end = time.monotonic_ns()
        taken = answers.answers()
        s.server.check_running()
        settle(s)
        s.check_moves([(7, -5), (-2, 9)], (405, 304))
        during = worst(taken, start, end)
        before = worst(taken, 0, start)
        print(f"longest answer {before:.1f} ms before the flood, {during:.1f} ms during it "
              f"({flooded} bytes in {seconds} s)")
        check(during < ANSWER_BOUND_MS,
                 f"during a {seconds} s flood of {flooded} bytes a client waited {during:.1f} ms "
                 f"for an answer (at most {before:.1f} ms before it); the bound is "
                 f"{ANSWER_BOUND_MS} ms")


def hold_with_many_descriptors(path, descriptors):
    """A process with many descriptors, as a browser or an IDE has: every
    one of them is looked at by whoever names the holders of a line. With
    a path, it also holds that line locked, as another reader does."""
    return subprocess.Popen(
        [sys.executable, "-c",
         "import fcntl, os, resource, sys\n"
         "soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)\n"
         "want = int(sys.argv[2]) + 64\n"
         "try:\n"  # root may raise the hard limit where it is low
         "    resource.setrlimit(resource.RLIMIT_NOFILE, (max(hard, want), max(hard, want)))\n"
         "except (ValueError, OSError):\n"
         "    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))\n"
         "soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)\n"
         "if sys.argv[1]:\n"
         "    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
         "    fcntl.flock(fd, fcntl.LOCK_EX)\n"
         "null = os.open('/dev/null', os.O_RDONLY)\n"
         "held = [os.dup(null) for _ in range(min(int(sys.argv[2]), hard - 16))]\n"
         "print(len(held), flush=True)\n"
         "sys.stdin.read()\n", path, str(descriptors)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def per_second_worst(answers, start_ns, seconds):
    """The longest answer in each second from start: a cost paid on every
    retry shows in each, a hiccup of a loaded machine in one."""
    return [worst(answers, start_ns + i * 10**9, start_ns + (i + 1) * 10**9)
            for i in range(seconds)]


@case
def a_busy_line_costs_the_server_no_more_than_a_missing_one(args):
    seconds = 5  # about five retries each way
    with session(args, {MAIN: FLAT}, plugged=()) as s:
        s.server.wait_log(f"{MAIN}: cannot open {s.mouse().link}: No such file or directory")
        answers = AnswerTimes(s, args.answer_times, 2 * seconds + 3)
        missing_start = time.monotonic_ns()
        time.sleep(seconds)
        # The line appears, held by another process with many descriptors;
        # a few more such processes are about, as on a desktop.
        s.mouse().plug()
        holders = [hold_with_many_descriptors(path, 15000)
                   for path in (s.mouse().pty.path, "", "")]
        try:
            for holder in holders:
                held = holder.stdout.readline().strip()
                check(held.isdigit() and int(held) > 10000,
                         f"a holder took only {held!r} descriptors")
            s.server.wait_log(f"{MAIN}: {s.mouse().link} is busy")
            busy_start = time.monotonic_ns()
            taken = answers.answers()
        finally:
            for holder in holders:
                holder.kill()
                holder.wait()
        s.wait_reading()
        s.check_moves([(4, -4)], (404, 296))
        missing = per_second_worst(taken, missing_start, seconds)
        busy = per_second_worst(taken, busy_start, seconds)
        print(f"longest answer per second: missing {[round(ms, 1) for ms in missing]} ms, busy "
              f"{[round(ms, 1) for ms in busy]} ms")
        # The median second: one slow second is the machine, every second is
        # the module.
        check(statistics.median(busy) < statistics.median(missing) + 20 and
                 statistics.median(busy) < ANSWER_BOUND_MS,
                 f"while the line was busy the longest answer in each second was "
                 f"{[round(ms, 1) for ms in busy]} ms, against "
                 f"{[round(ms, 1) for ms in missing]} ms while it was missing")


@case
def twelve_mice_in_one_server_are_each_read_exactly(args):
    names = [f"msc-mouse-{number:02d}" for number in range(1, 13)]
    with session(args, {name: FLAT for name in names}, plugged=names) as s:
        for name in names:
            s.wait_reading(name)
        for number, name in enumerate(names, start=1):
            # A move of its own per mouse: one read by another's line shows.
            s.check_moves([(number, -number), (2 * number, 0)],
                          (xf.START[0] + 3 * number, xf.START[1] - number), name=name)


if __name__ == "__main__":
    sys.exit(main(["--module-dir", "--pointer-state", "--mscmouse", "--snippet",
                   "--answer-times"]))
