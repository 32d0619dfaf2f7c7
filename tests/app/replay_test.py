# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse's captures: replaying stored captures and
raw dumps, and recording a live line to replay it later.

Run one case: replay_test.py --mscmouse PATH --captures DIR CASE
"""

import contextlib
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import TIMEOUT, TestFailure, case, check, main, wait_until  # noqa: E402
from pty_fixture import (LEFT, MIDDLE, RIGHT, PtyPair, encode_packet, end,  # noqa: E402
                         events_only, run, send_stop, start_mscmouse)
from mscmouse_runs import MOTIONS, asan_options  # noqa: E402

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
            end(mouse)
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


@case
def realtime_paces_from_the_first_chunk(args):
    """A capture begun an idle hour before its first byte: --realtime waits
    from the first chunk, not from the start of the recording."""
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
    """A replay feeds its source as it reads it, so a stop signal ends the
    wait for a FIFO's writer, for bytes from a silent one, or in the middle
    of an endless dump, which it reads in flat memory."""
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
                send_stop(mouse)
                try:
                    code = mouse.wait(TIMEOUT)
                except subprocess.TimeoutExpired:
                    raise TestFailure(f"{name}: SIGTERM did not end the replay")
                err = mouse.stderr.read()
                check(code == 0 and "SIGTERM received" in err,
                      f"{name}: exit {code}; stderr {err!r}")
            finally:
                end(mouse)
                mouse.stderr.close()
                for fd in silent_writer:
                    os.close(fd)
                silent_writer.clear()


@case
def a_bad_line_ends_the_replay_after_the_lines_before_it(args):
    """A replay feeds a capture as it reads it: on a bad line N, lines 1 to
    N-1 have been fed, and the run ends naming line N."""
    with tempfile.TemporaryDirectory() as tmp:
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


# When each event of tests/app/captures/drag.bin arrives at 9600 baud: its
# chunk's last byte, 8, 16, 16, 24, ... 88 and 90, times 11 bits.
RAW_DUMP_TIMES = [0.009167, 0.018333, 0.018333, 0.0275, 0.036667, 0.036667, 0.045833, 0.045833,
                  0.055, 0.064167, 0.064167, 0.073333, 0.0825, 0.0825, 0.091667, 0.091667,
                  0.100833, 0.103125]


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
        check(times == RAW_DUMP_TIMES, f"{pace}: times {times} != {RAW_DUMP_TIMES}")


@case
def a_directory_is_refused_as_a_capture(args):
    with tempfile.TemporaryDirectory() as tmp:
        result = run(args.mscmouse, "--replay", tmp)
    check(result.returncode == 1 and "is a directory" in result.stderr,
          f"replay of a directory: exit {result.returncode}, stderr {result.stderr!r}")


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
                     ("the replayed capture itself", ["--record", capture, "--replay", capture],
                      2, "another file"),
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


# Captures that cannot be replayed: each message names the line, reads as
# sentences (no "?." after a question) and says what to do.
BAD_CAPTURES = [
    ("a NUL byte", b"0.1 87\0 05\n",
     "line 1: the line holds a NUL byte; is this a binary dump (--raw)? Fix or delete that "
     "line, or replay a binary dump with --raw.\n"),
    ("a line too long", b"0.1" + b" 87" * 400000 + b"\n",
     "bytes; is this a binary dump (--raw)? Fix or delete that line, or replay a binary dump "
     "with --raw.\n"),
    ("a negative format number", b"# mscmouse capture, format -1, written by mscmouse 9\n",
     "line 1: the header's format \"-1\" is not a format number (a whole number from 1, such "
     "as 2). Fix or delete that line, or replay a binary dump with --raw.\n"),
    ("a malformed format number", b"# mscmouse capture, format 2b, written by mscmouse 9\n",
     "line 1: the header's format \"2b\" is not a format number"),
    ("a newer format", b"# mscmouse capture, format 3, written by mscmouse 9\n",
     "line 1: the capture is in format 3, newer than this mscmouse"),
]


@case
def a_capture_that_cannot_be_replayed_is_said_in_sentences(args):
    with tempfile.TemporaryDirectory() as tmp:
        for what, content, said in BAD_CAPTURES:
            capture = os.path.join(tmp, "bad.cap")
            with open(capture, "wb") as f:
                f.write(content)
            result = run(args.mscmouse, "--replay", capture, "--output", "json")
            err = result.stderr
            check(result.returncode == 1 and said in err and "?." not in err and
                  err.endswith(".\n") and err.count("\n") == 1,
                  f"{what}: exit {result.returncode}, stderr {err!r}, expected {said!r}")


def with_file_size_limit(limit):
    """A child's files can grow to limit bytes, as on a disk that is full
    past them; past it a write fails (EFBIG) instead of killing the child."""
    def limit_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return limit_files


# Recording onto a full disk: a capture that never started is not left
# behind, one cut short stays and replays, and a device is never removed.
FULL_DISK = [
    # (what, the capture's name in the temporary folder or a path, its size limit,
    #  whether it remains, whether it replays)
    ("no room for the header", "never.cap", 0, False, False),
    ("room for the header and a few lines", "short.cap", 400, True, True),
    ("the device /dev/full", "/dev/full", None, True, False),
]


def feed_until_exit(mouse, pty, capture):
    """Writes one packet at a time until mouse exits, the next only once the
    capture has grown or a while has passed (a packet written before the
    line is open is lost): so every chunk mouse reads is one small packet,
    however slowly it is scheduled, and fits the room a nearly full disk
    leaves after the header."""
    deadline = time.monotonic() + TIMEOUT
    while mouse.poll() is None and time.monotonic() < deadline:
        size = os.path.getsize(capture) if os.path.isfile(capture) else 0
        pty.write(encode_packet(1, 1))
        retry = time.monotonic() + 0.5
        while (mouse.poll() is None and time.monotonic() < retry and
               (os.path.getsize(capture) if os.path.isfile(capture) else 0) == size):
            time.sleep(0.01)


@case
def recording_onto_a_full_disk_leaves_only_a_capture_that_started(args):
    for what, name, limit, remains, replays in FULL_DISK:
        with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
            capture = os.path.join(tmp, name)
            mouse = subprocess.Popen(
                [args.mscmouse, "--output", "json", "--record", capture, pty.path],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                text=True, preexec_fn=with_file_size_limit(limit) if limit is not None else None)
            try:
                feed_until_exit(mouse, pty, capture)
                code = mouse.wait(TIMEOUT)
            finally:
                end(mouse)
                err = mouse.stderr.read()
                mouse.stderr.close()
            check(code == 1 and "cannot write the capture file" in err and
                  "Free some disk space or record elsewhere" in err,
                  f"{what}: exit {code}, stderr {err!r}")
            check(os.path.exists(capture) == remains,
                  f"{what}: the capture {'should' if remains else 'should not'} remain")
            if replays:
                with open(capture, "rb") as written:
                    tail = written.read()[-80:]
                check(tail.endswith(b"\n"), f"{what}: the capture ends on a torn line: {tail!r}")
                replay = run(args.mscmouse, "--replay", capture, "--output", "json")
                check(replay.returncode == 0 and replay.stdout.count("\n") > 0,
                      f"{what}: replay exit {replay.returncode}, stdout {replay.stdout!r}, "
                      f"stderr {replay.stderr!r}")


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
            with PtyPair() as second:
                # Repointed before the unplug: a retry must not find the
                # closed pty's number, which the next pty made on the machine
                # (another test's) takes.
                os.symlink(second.path, link + ".new")
                os.replace(link + ".new", link)
                first.close()
                mouse.wait_stderr("waiting for it to come back")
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


if __name__ == "__main__":
    sys.exit(main(["--mscmouse", "--captures"]))
