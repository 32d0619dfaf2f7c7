# SPDX-License-Identifier: MIT
"""mscmouse and the read-back tools as the guest runs them: started in the
background of the guest's shell, stopped by their process id, read back
from files in the guest's /tmp."""

import re
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "support"))
from case_runner import check  # noqa: E402
from pty_fixture import LEFT, MIDDLE, RIGHT, encode_packet  # noqa: E402,F401

from guest import GuestError

MOUSE_NAME = "MSC serial mouse"
EXIT_TIMEOUT = 10.0


class Background:
    """A program in the background of the guest's shell, known by its pid."""

    def __init__(self, guest, tag, command):
        self.guest = guest
        self.tag = tag
        # The shell empties the files before it forks: the child's own
        # redirection comes whenever it is scheduled, and until then a wait
        # on the file would read what the tag's previous program left there.
        launched = guest.out(f": >/tmp/{tag}.out; : >/tmp/{tag}.err; "
                             f"{command} >/tmp/{tag}.out 2>/tmp/{tag}.err & {tag}=$!; echo ${tag}")
        self.pid = int(launched.split()[-1])

    def alive(self):
        return self.guest.run(f"running {self.pid}", check=False)[0] == 0

    def stop(self, signal="TERM"):
        """Signals the program and waits for it; returns its exit status."""
        self.guest.run(f"kill -{signal} {self.pid}", check=False)
        return self.wait()

    def wait(self, timeout=EXIT_TIMEOUT):
        try:
            self.guest.wait_for(f"! running {self.pid}",
                                f"{self.tag} (pid {self.pid}) did not exit", timeout,
                                show=f"/tmp/{self.tag}.err")
        except GuestError:
            self.guest.run(f"kill -KILL {self.pid}", check=False)
            raise
        return int(self.guest.out(f"wait {self.pid}; echo $?").split()[-1])

    def stdout(self):
        return self.guest.out(f"cat /tmp/{self.tag}.out")

    def stderr(self):
        return self.guest.out(f"cat /tmp/{self.tag}.err")


def event_node(guest, name=MOUSE_NAME, timeout=15.0):
    """The event node of the input device NAME, once the kernel has it."""
    guest.wait_for(f"grep -q 'N: Name=\"{name}\"' /proc/bus/input/devices",
                   f"no input device named {name!r}", timeout)
    devices = guest.out("cat /proc/bus/input/devices")
    for block in devices.split("\n\n"):
        if f'N: Name="{name}"' in block:
            match = re.search(r"H: Handlers=.*\b(event\d+)\b", block)
            check(match, f"{name!r} has no event handler:\n{block}")
            node = f"/dev/input/{match.group(1)}"
            guest.wait_for(f"[ -c {node} ]", f"{node} did not appear")
            return node
    raise GuestError(f"no {name!r} in /proc/bus/input/devices:\n{devices}")


def holds_open(pid, path):
    """A guest command that succeeds while process PID has PATH open."""
    return f"ls -l /proc/{pid}/fd | grep -q ' -> {path}$'"


def input_device_count(guest, name=MOUSE_NAME):
    return guest.out("cat /proc/bus/input/devices").count(f'N: Name="{name}"')


class Evtest(Background):
    """evtest on an event node; its output is read once it has stopped."""

    def __init__(self, guest, node, tag="evtest"):
        super().__init__(guest, tag, f"evtest {node}")
        guest.wait_for(f"grep -q '^Testing' /tmp/{tag}.out || [ -s /tmp/{tag}.out ]",
                       "evtest did not start")

    def finish(self):
        """Stops evtest and returns (capabilities, frames)."""
        self.stop()
        return parse_evtest(self.stdout())


def parse_evtest(text):
    """evtest's output as its name and capability lines and its frames: each
    frame a list of "CODE VALUE" strings, SYN_DROPPED kept as a frame of its own."""
    head, _, events = text.partition("Testing ... (interrupt to exit)")
    name = re.search(r"^Input device name: .*$", head, re.M)
    capabilities = ((name.group(0) + "\n") if name else "") + \
        head[head.find("Supported events:"):].strip()
    frames, frame = [], []
    for line in events.splitlines():
        if not line.startswith("Event: time"):
            continue
        if "SYN_REPORT" in line:
            frames.append(frame)
            frame = []
        elif "SYN_DROPPED" in line:
            frames.append(["SYN_DROPPED"])
        else:
            match = re.search(r"code \d+ \((\w+)\), value (-?\d+)", line)
            check(match, f"evtest line not understood: {line}")
            frame.append(f"{match.group(1)} {match.group(2)}")
    if frame:
        frames.append(frame + ["(no SYN_REPORT)"])
    return capabilities, frames
