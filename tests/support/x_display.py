# SPDX-License-Identifier: MIT
"""What the tests need of an X display: a server started on a display number
it picks itself, clients run against it, and the pointer as an independent
client sees it (XQueryPointer through tests/app/output's x_pointer_state)."""

import os
import select
import subprocess
import time

from case_runner import TIMEOUT, TestFailure, check, wait_until


def start_server(name, command, output, cwd=None, env=None):
    """Starts command (an X server's argv without -displayfd) with -displayfd,
    which lets the server choose a free display and say when it listens, so
    parallel tests never race for a number. Returns (process, ":N")."""
    read_end, write_end = os.pipe()
    proc = subprocess.Popen([*command, "-displayfd", str(write_end)], pass_fds=(write_end,),
                            stdin=subprocess.DEVNULL, stdout=output, stderr=output, cwd=cwd,
                            env=env)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                output.seek(0)
                said = output.read().decode("utf-8", "replace")[-2000:]
                raise TestFailure(f"{name} did not report a display within {TIMEOUT} s: "
                                  f"{said}")
            number += chunk
    finally:
        os.close(read_end)
    return proc, ":" + number.decode().strip()


def stop_server(proc):
    """Asks the server to end, and kills it if it does not in time."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run_client(env, *args):
    """Runs an X client to completion; its standard output, or a failure."""
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=TIMEOUT,
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 0,
          f"{' '.join(args)} failed with {result.returncode}: {result.stderr.strip()}")
    return result.stdout


class XPointer:
    """run(*args) runs a client against the display and returns its output."""

    def __init__(self, run, pointer_state, display):
        self.run = run
        self.pointer_state = pointer_state
        self.display = display

    def state(self):
        """((x, y), (button 1, 2, 3 held))."""
        x, y, *buttons = self.run(self.pointer_state, self.display).split()
        return (int(x), int(y)), tuple(int(b.split(":")[1]) for b in buttons)

    def wait_buttons(self, expected, what):
        """Waits until exactly the X buttons expected are held."""
        seen = []

        def matches():
            seen.append(self.state()[1])
            return seen[-1] == expected
        try:
            wait_until(matches, what=what)
        except TestFailure as failure:
            raise TestFailure(f"{failure}: X buttons 1, 2, 3 held {seen[-1]}, "
                              f"expected {expected}")
