# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse-sim: its usage errors, its standard output,
its pseudo-terminal read by mscmouse, and a FIFO as the output of either
program.

Run one case: sim_test.py --mscmouse PATH --sim PATH CASE
"""

import os
import signal
import subprocess
import sys
import tempfile
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import TIMEOUT, TestFailure, case, check, main, wait_until  # noqa: E402
from pty_fixture import Mouse, PtyPair, end, events_only, is_8n2, run, start_mscmouse  # noqa: E402

@case
def usage_errors(args):
    table = [(["--baud", "0x4b0"], "--baud: takes one of the rates 300, 600"),
             (["--repeat", "0x10"], "--repeat: takes a whole number from 0 to 1000000000"),
             (["--repeat", "-1"], "--repeat: takes a whole number from 0 to 1000000000"),
             (["--seed", "99999999999"], "--seed: takes a whole number from 0 to 4294967295"),
             (["--file", ""], "--file: takes a path"),
             (["--speed", "0x1p4"], "--speed: takes a number from 0.01 to 1000 in decimal digits"),
             (["--speed", "nan"], "--speed: takes a number from 0.01 to 1000 in decimal digits"),
             (["--speed", "1000.5"], "--speed: takes a number from 0.01 to 1000 in decimal"),
             # A Microsoft mouse is modelled bit by bit, as --mouse-baud 1200 is: it
             # refuses what --mouse-baud refuses, naming the clash.
             (["--protocol", "microsoft", "--stdout"],
              "--protocol: microsoft implies --mouse-baud 1200, a mouse modelled bit by bit on "
              "a pseudo-terminal, so it cannot go with --stdout"),
             (["--protocol", "microsoft", "--file", "moves.bin"], "cannot go with --file"),
             (["--protocol", "microsoft", "--fast"], "cannot go with --fast"),
             (["--protocol", "microsoft", "--speed", "2"], "cannot go with --speed"),
             (["--mouse-baud", "1200", "--stdout"], "--mouse-baud excludes --stdout")]
    for arguments, mentioned in table:
        result = run(args.sim, *arguments)
        check(result.returncode == 2 and mentioned in result.stderr,
              f"{arguments}: exit {result.returncode}, stderr {result.stderr!r}")


@case
def ends_with_an_error_when_its_output_is_closed_or_fails(args):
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
def on_a_pty_feeds_mscmouse(args):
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
def repeat_0_keeps_the_pty_through_reader_closes_until_stopped(args):
    # (how the simulated mouse is paced): both keep the line for the next
    # reader, as a real mouse stays on its port.
    square = [(20, 0, 0)] * 6 + [(0, 20, 0)] * 6 + [(-20, 0, 0)] * 6 + [(0, -20, 0)] * 6
    pacings = [("paced at the line rate", ["--speed", "8"]),
               ("modelled at its own rate", ["--mouse-baud", "9600"])]
    for pacing, options in pacings:
        sim = Mouse(args.sim, "--script", "square", "--repeat", "0", *options)
        try:
            path = sim.out.readline()
            check(path and path.startswith("/dev/"), f"{pacing}: sim printed {path!r}")
            baud = ["--baud", "9600"] if "--mouse-baud" in options else []
            for reader in range(1, 4):
                with start_mscmouse(args.mscmouse, path, "--count", "6", *baud) as mouse:
                    events = events_only(mouse.json_events(6))
                    check(mouse.wait() == 0, f"{pacing}, reader {reader}: exit: "
                          f"{mouse.stderr_text()}")
                # Each reader joins the square where it is now.
                check(len(events) == 6 and all(event in square for event in events),
                      f"{pacing}, reader {reader}: {events}")
                sim.wait_stderr("keeping it for the next one")
                check(sim.proc.poll() is None,
                      f"{pacing}: the sim ended when reader {reader} closed the line: "
                      f"{sim.stderr_text()}")
            sim.proc.send_signal(signal.SIGINT)
            check(sim.wait() == 0, f"{pacing}: sim exit after SIGINT: {sim.stderr_text()}")
        finally:
            sim.kill()


# Targets that wait for a reader when opened: each program says that it
# waits, and then a stop ends the wait cleanly or a reader lets it go on.
FIFO_TARGETS = [
    # (what, the command given the FIFO and the line, what the reader gets first,
    #  whether it has the line set up while it waits)
    ("mscmouse --record", lambda args, fifo, line: [args.mscmouse, "--record", fifo, line],
     b"# mscmouse capture, format ", True),
    ("mscmouse-sim --file", lambda args, fifo, line: [args.sim, "--file", fifo, "--fast"],
     b"\x87", False),
]
ENDINGS = ["a stop while it waits", "a reader comes"]


def waiting_on_a_fifo(args, what, command, first, holds_line, ending):
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
        fifo = os.path.join(tmp, "target")
        os.mkfifo(fifo)
        before = pty.termios()
        program = subprocess.Popen(command(args, fifo, pty.path), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.set_blocking(program.stderr.fileno(), False)
        said = b""

        def says_it_waits():
            nonlocal said
            said += program.stderr.read() or b""
            return b"is a FIFO with no reader yet; waiting for one" in said

        try:
            wait_until(says_it_waits, what=f"{what}: the wait said")
            check(fifo.encode() in said, f"{what}: the FIFO is not named: {said!r}")
            # So that the line put back at the end is a line that was changed.
            check(not holds_line or is_8n2(pty.termios(), termios.B1200),
                  f"{what}: the line is not set up while it waits: {pty.termios()}")
            if ending == "a stop while it waits":
                program.send_signal(signal.SIGTERM)
                code = program.wait(TIMEOUT)
                os.set_blocking(program.stderr.fileno(), True)
                said += program.stderr.read()
                check(code == 0 and b"Interrupted" not in said,
                      f"{what}: {ending}: exit {code}, stderr {said!r}")
            else:
                with open(fifo, "rb") as reader:
                    got = reader.read(len(first))
                    check(got == first, f"{what}: {ending}: read {got!r}, not {first!r}")
                    program.send_signal(signal.SIGTERM)
                    code = program.wait(TIMEOUT)
                check(code == 0, f"{what}: {ending}: exit {code}, stderr {said!r}")
        finally:
            end(program)
            program.stderr.close()
        after = pty.termios()
        check(after == before, f"{what}: {ending}: line not put back:\nbefore {before}\n"
                               f"after  {after}")


@case
def a_fifo_as_output_is_waited_for_saying_so_and_a_stop_ends_the_wait(args):
    for what, command, first, holds_line in FIFO_TARGETS:
        for ending in ENDINGS:
            waiting_on_a_fifo(args, what, command, first, holds_line, ending)


if __name__ == "__main__":
    sys.exit(main(["--mscmouse", "--sim"]))
