"""End-to-end tests of mscmouse and mscmouse-sim on real pseudo-terminals.

Run one case: test_mscmouse.py --mscmouse PATH --sim PATH --captures DIR CASE
"""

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


@case
def sigterm_exits_0_and_restores_the_line(args):
    # SIGHUP is what a closed terminal window or a dropped ssh session sends.
    for signum in (signal.SIGTERM, signal.SIGHUP):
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
            mouse.send_signal(signal.SIGTERM)
            try:
                code = mouse.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                raise TestFailure("mscmouse did not stop on SIGTERM while the line kept sending")
            err = mouse.stderr.read()
            check(code == 0 and "SIGTERM received" in err, f"exit {code}; stderr: {err}")
        finally:
            stop.set()
            if mouse.poll() is None:
                mouse.kill()
                mouse.wait()
            mouse.stderr.close()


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


@case
def uinput_output_without_dev_uinput_says_how_to_load_it(args):
    if os.path.exists("/dev/uinput"):
        raise Skip("/dev/uinput exists here; the round trip in tests/output uses it")
    with PtyPair() as pty:
        result = run(args.mscmouse, "--output", "uinput", pty.path)
    check(result.returncode == 1 and "cannot open /dev/uinput" in result.stderr
          and "modprobe uinput" in result.stderr,
          f"exit {result.returncode}, stderr {result.stderr!r}")


@case
def second_instance_is_busy(args):
    with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path) as first:
        first.wait_ready()
        second = run(args.mscmouse, "--output", "json", pty.path)
        check(second.returncode == 1, f"second instance exit {second.returncode}")
        check(f"{pty.path} is busy" in second.stderr, f"no busy message: {second.stderr}")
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
             (["--no-such-option"], "no-such-option")]
    for arguments, mentioned in table:
        result = run(args.mscmouse, *arguments)
        check(result.returncode == 2 and mentioned in result.stderr,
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
    check(result.stdout.count("(e.g.") >= 12, "every option should show an example")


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
            check(elapsed >= 0.55, f"--realtime replay took only {elapsed:.3f} s")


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
              and "hint" not in result.stderr, f"stats: {result.stderr}")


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
        # Each event's "t" is the time of the chunk it came in, so equal
        # events mean the replay cut the stream where the live run did.
        result = run(args.mscmouse, "--output", "json", "--replay", capture)
        replayed = [json.loads(line) for line in result.stdout.splitlines()]
        check(replayed == live, f"replay {replayed} != live {live}")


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
    sys.exit(run_case_main(CASES, ["--mscmouse", "--sim", "--captures"]))
