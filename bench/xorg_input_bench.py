#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The X input module against `mscmouse --output x11`, on one Xorg, in one run.

One real Xorg (dummy video driver) reads two mice through mscmouse_drv.so,
one with the server's pointer acceleration off (XTest motion never has it,
so this is the like-for-like figure) and one with its default; mscmouse
reads a third and moves the same server's pointer through XTest. An XI2
client (xi2_raw_motion) prints when each raw motion event arrives and from
which device.

- Latency: packets written one at a time, alternating between the two paths
  (and which goes first), from the write on the pty to the event's arrival
  at the client; median and p95 per path.
- CPU per packet, two ways, each over several rounds per path, interleaved:
  paced, one packet per write and the next only once the client has its
  event, as a serial line delivers them; and in bursts, many packets
  written as fast as the pty takes them. The CPU time that every process
  on the path spent (Xorg's threads, and mscmouse's for XTest), summed from
  each thread's schedstat (nanoseconds on the CPU, not clock ticks),
  divided by the packets. The median of the rounds is reported, and every
  round beside it: the first burst into a fresh server costs more.
- --placement puts the processes on CPUs: where the scheduler likes (free,
  the default), all on one CPU (shared), or Xorg on one and the client and
  mscmouse on another (apart). Whether the client can read while Xorg
  delivers decides the cost of a burst (bench/README.md), and free runs
  fall on either side.

Prints the figures; asserts no time. Fails only when events go missing.
Needs root (Xorg without a console) and the packages the Xorg tests use.
"""

import argparse
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "tests", "support"),
                os.path.join(HERE, "..", "tests", "xorg")]
from case_runner import TIMEOUT, TestFailure, check  # noqa: E402
from pty_fixture import LineReader, Mouse, PtyPair, encode_packet  # noqa: E402
import xorg_fixture as xf  # noqa: E402

# The module's two devices: acceleration off, as XTest motion never has it,
# for a like-for-like figure, and the server's default acceleration, which a
# user gets without options.
# At the line's highest rate: the module drops what a line delivers beyond its
# rate, and a pty delivers as fast as it is written.
MODULE_DEVICES = {"module": ("msc-bench-flat", {"AccelerationProfile": "-1",
                                                "BaudRate": "115200"}),
                  "module-accel": ("msc-bench-accel", {"BaudRate": "115200"})}
XTEST_DEVICE = "Virtual core XTEST pointer"
TITLES = {"module": "module, no acceleration", "module-accel": "module, default accel",
          "xtest": "mscmouse --output x11"}
# Two packets that cancel out, so the pointer stays put however many go.
PACKETS = (encode_packet(1, 1), encode_packet(-1, -1))
# A burst moves one way, so that its motion adds up whatever events carry it:
# the module posts the motion of one read as one event.
BURST_PACKET = encode_packet(1, 0)
# What the module takes at once at 115200 baud is what the line carries in
# 4 s (41890 bytes), earned back at twice the rate: a burst stays below it,
# after a pause that fills it again.
LARGEST_BURST = 8000
REFILL_SECONDS = 2.5
# Seconds between paced packets; a mouse at 1200 baud sends one in 46 ms.
PACED_GAP = 0.002


def cpu_ns(pid):
    """Nanoseconds every thread of pid has spent on a CPU, from schedstat."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended between the listing and the read
    return total


class Arrivals:
    """The XI2 client's lines: (device id, arrival in ns, raw x motion)."""

    def __init__(self, proc):
        self.proc = proc
        self.reader = LineReader(proc.stdout.fileno())

    def next(self, timeout=TIMEOUT):
        line = self.reader.readline(timeout)
        if line is None:
            raise TestFailure(f"xi2_raw_motion said nothing within {timeout} s")
        device, when, dx = line.split()
        return int(device), int(when), int(dx)

    def wait_for(self, device, count, timeout=TIMEOUT):
        """Reads until count events from device arrived; the last arrival."""
        seen, last = 0, None
        deadline = time.monotonic() + timeout
        while seen < count:
            got, when, _ = self.next(max(deadline - time.monotonic(), 0))
            if got == device:
                seen, last = seen + 1, when
        return last

    def wait_for_motion(self, device, dx, timeout=TIMEOUT):
        """Reads until device's raw x motion adds up to dx."""
        moved = 0
        deadline = time.monotonic() + timeout
        while moved < dx:
            got, _, step = self.next(max(deadline - time.monotonic(), 0))
            if got == device:
                moved += step


def place(pids, cpu):
    """Pins every thread of each of pids to cpu."""
    for pid in pids:
        for task in os.listdir(f"/proc/{pid}/task"):
            os.sched_setaffinity(int(task), {cpu})


def write_all(fd, data):
    view = memoryview(data)
    while view:
        select.select([], [fd], [])
        view = view[os.write(fd, view):]


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def measure(args):
    work = tempfile.mkdtemp(prefix="msc-xorg-bench.")
    mice = {name: xf.LinkedPty(os.path.join(work, device))
            for name, (device, _) in MODULE_DEVICES.items()}
    for mouse in mice.values():
        mouse.plug()
    xtest_mouse = PtyPair()
    server = xf.XorgServer(args.module_dir, {
        device: {"Device": mice[name].link, **options}
        for name, (device, options) in MODULE_DEVICES.items()}, work)
    program = client = None
    try:
        for device, _ in MODULE_DEVICES.values():
            server.wait_log(f"{device}: reading")
        program = Mouse(args.mscmouse, "--output", "x11", "--display", server.display,
                        xtest_mouse.path)
        program.wait_ready()
        client = subprocess.Popen([args.xi2_raw_motion, server.display], stdout=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL)
        arrivals = Arrivals(client)
        line = arrivals.reader.readline()
        check(line == "ready", f"xi2_raw_motion did not start: {line!r}")

        if args.placement != "free":
            first, second = args.cpus
            place([server.proc.pid], first)
            place([client.pid, program.proc.pid], first if args.placement == "shared" else second)

        def device_id(name):
            return int(server.client("xinput", "list", "--id-only", name))
        # (the pty to write, the device the events come from, the processes on the path)
        paths = {name: (mice[name].pty.master, device_id(device), [server.proc.pid])
                 for name, (device, _) in MODULE_DEVICES.items()}
        paths["xtest"] = (xtest_mouse.master, device_id(XTEST_DEVICE),
                          [server.proc.pid, program.proc.pid])
        names = list(paths)

        def rotated(i):
            """Each path goes first in turn."""
            return names[i % len(names):] + names[:i % len(names)]

        latency = {name: [] for name in paths}
        for i in range(args.packets):
            for name in rotated(i):
                fd, device, _ = paths[name]
                written = time.monotonic_ns()
                os.write(fd, PACKETS[i % 2])
                latency[name].append(arrivals.wait_for(device, 1) - written)

        paced = {name: [] for name in paths}
        for round_number in range(args.rounds):
            for name in rotated(round_number):
                fd, device, pids = paths[name]
                before = sum(cpu_ns(pid) for pid in pids)
                for i in range(args.paced):
                    os.write(fd, PACKETS[i % 2])
                    arrivals.wait_for(device, 1)
                    # Idle between packets, as at a serial line's pace: each
                    # packet wakes the path up on its own.
                    time.sleep(PACED_GAP)
                paced[name].append((sum(cpu_ns(pid) for pid in pids) - before) / args.paced)

        cpu = {name: [] for name in paths}
        burst = BURST_PACKET * args.burst
        for round_number in range(args.rounds):
            for name in rotated(round_number):
                fd, device, pids = paths[name]
                time.sleep(REFILL_SECONDS)
                before = sum(cpu_ns(pid) for pid in pids)
                write_all(fd, burst)
                arrivals.wait_for_motion(device, args.burst, timeout=120)
                cpu[name].append((sum(cpu_ns(pid) for pid in pids) - before) / args.burst)
        return latency, paced, cpu
    except TestFailure as failure:
        raise TestFailure(f"{failure}\n{server.report()}")
    finally:
        if client is not None:
            client.kill()
            client.wait()
        if program is not None:
            program.kill()
        server.stop()
        for mouse in mice.values():
            mouse.unplug()
        xtest_mouse.close()
        shutil.rmtree(work, ignore_errors=True)


def report(latency, paced, cpu, args):
    figures = {"packets": args.packets, "paced": args.paced, "burst": args.burst,
               "rounds": args.rounds, "placement": args.placement}
    for name in latency:
        figures[name] = {
            "latency_median_us": statistics.median(latency[name]) / 1000,
            "latency_p95_us": percentile(latency[name], 0.95) / 1000,
            "paced_cpu_per_packet_us": statistics.median(paced[name]) / 1000,
            "paced_cpu_per_packet_us_rounds": [value / 1000 for value in paced[name]],
            "cpu_per_packet_us": statistics.median(cpu[name]) / 1000,
            "cpu_per_packet_us_rounds": [value / 1000 for value in cpu[name]],
        }
    xtest = figures["xtest"]
    for name in MODULE_DEVICES:
        module = figures[name]
        module["ratio_to_xtest"] = {
            "latency_median": module["latency_median_us"] / xtest["latency_median_us"],
            "latency_p95": module["latency_p95_us"] / xtest["latency_p95_us"],
            "paced_cpu_per_packet": (module["paced_cpu_per_packet_us"] /
                                     xtest["paced_cpu_per_packet_us"]),
            "cpu_per_packet": module["cpu_per_packet_us"] / xtest["cpu_per_packet_us"],
        }
    if args.json:
        print(json.dumps(figures, indent=2))
        return
    print(f"{args.packets} packets per path for latency, interleaved; CPU (median of "
          f"{args.rounds} rounds per path) paced, {args.paced} packets one at a time, and in "
          f"bursts of {args.burst} packets; placement {args.placement}")
    print(f"{'path':<26}{'latency median':>16}{'p95':>10}{'CPU paced':>13}{'CPU burst':>13}")
    for name, title in TITLES.items():
        row = figures[name]
        print(f"{title:<26}{row['latency_median_us']:>13.1f} us{row['latency_p95_us']:>7.1f} us"
              f"{row['paced_cpu_per_packet_us']:>10.2f} us{row['cpu_per_packet_us']:>10.2f} us")
    for name in MODULE_DEVICES:
        ratio = figures[name]["ratio_to_xtest"]
        print(f"{TITLES[name] + ' / x11':<26}{ratio['latency_median']:>16.2f}"
              f"{ratio['latency_p95']:>10.2f}{ratio['paced_cpu_per_packet']:>13.2f}"
              f"{ratio['cpu_per_packet']:>13.2f}")
    for kind, key in (("paced", "paced_cpu_per_packet_us_rounds"),
                      ("burst", "cpu_per_packet_us_rounds")):
        for name, title in TITLES.items():
            rounds = ", ".join(f"{value:.2f}" for value in figures[name][key])
            print(f"CPU per packet by round, {kind}, {title}: {rounds} us")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--module-dir", required=True, help="the folder holding mscmouse_drv.so")
    parser.add_argument("--mscmouse", required=True)
    parser.add_argument("--xi2-raw-motion", required=True)
    parser.add_argument("--packets", type=int, default=300, help="latency packets per path")
    parser.add_argument("--paced", type=int, default=200,
                        help="packets per paced CPU round, one per write")
    parser.add_argument("--burst", type=int, default=LARGEST_BURST,
                        help=f"packets per CPU burst, at most {LARGEST_BURST}")
    parser.add_argument("--rounds", type=int, default=5,
                        help="paced rounds and bursts per path; the median is reported")
    parser.add_argument("--placement", choices=("free", "shared", "apart"), default="free",
                        help="the processes where the scheduler puts them, all on one CPU, or "
                             "Xorg on one and the client and mscmouse on another")
    parser.add_argument("--cpus", type=lambda text: [int(cpu) for cpu in text.split(",")],
                        default=sorted(os.sched_getaffinity(0))[-2:],
                        help="the two CPUs for --placement, as A,B (default: the last two)")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    if not 0 < args.burst <= LARGEST_BURST:
        parser.error(f"--burst takes 1 to {LARGEST_BURST} packets: the module drops a larger "
                     "burst as more than a serial line carries")
    missing = xf.why_xorg_cannot_run(args.module_dir)
    if missing:
        print(f"xorg_input_bench: cannot run: {missing}")
        return 1
    try:
        latency, paced, cpu = measure(args)
    except TestFailure as failure:
        print(f"xorg_input_bench: {failure}")
        return 1
    report(latency, paced, cpu, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
