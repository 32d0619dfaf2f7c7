# SPDX-License-Identifier: MIT
"""What an XI2 client sees: `xinput test-xi2 --root` run against a server,
its events read as they come and parsed into records. Standard library only."""

import re
import subprocess
import threading

from case_runner import TestFailure, wait_until
from pty_fixture import end

MOTION, BUTTON_PRESS, BUTTON_RELEASE = "Motion", "ButtonPress", "ButtonRelease"


class Xi2Events:
    """The events of the virtual core pointer (device 2), the one a client
    that selects XI2 events on the root window gets from every mouse."""

    def __init__(self, env):
        self.proc = subprocess.Popen(["xinput", "test-xi2", "--root"], env=env, text=True,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     stdin=subprocess.DEVNULL)
        self.lock = threading.Lock()
        self.events = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        current = None
        in_valuators = False
        for line in self.proc.stdout:
            start = re.match(r"EVENT type \d+ \((\w+)\)", line)
            if start:
                current = {"type": start.group(1), "valuators": {}, "flags": ""}
                in_valuators = False
                with self.lock:
                    self.events.append(current)
                continue
            if current is None:
                continue
            field = re.match(r"    (\w+): ?(.*)", line)
            if field:
                in_valuators = field.group(1) == "valuators"
                if not in_valuators:
                    current[field.group(1)] = field.group(2).strip()
                continue
            valuator = re.match(r"        (\d+): (-?[\d.]+)", line)
            if valuator and in_valuators:
                current["valuators"][int(valuator.group(1))] = float(valuator.group(2))

    def core(self):
        """The core pointer's events so far, as they arrived."""
        with self.lock:
            return [e for e in self.events if e.get("device", "").startswith("2 ")]

    def wait_for(self, what, predicate, since=0):
        """Waits until one of the core pointer's events from the since-th on
        satisfies predicate; returns those events up to and including it."""
        def found():
            events = self.core()[since:]
            for at, event in enumerate(events):
                if predicate(event):
                    return events[:at + 1]
            return None
        try:
            return wait_until(found, what=what)
        except TestFailure as failure:
            raise TestFailure(f"{failure}; the XI2 client saw {self.core()[-10:]}")

    def close(self):
        end(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def at(event):
    """The root position of an event, as whole pixels."""
    x, y = event["root"].split("/")
    return round(float(x)), round(float(y))
