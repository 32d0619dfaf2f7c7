#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How long a packet waits in a 16550A after its last byte at 2400 baud,
before and after the udev rule that `mscmouse --udev-rule --for x11-module
--baud 2400` writes sets the UART's receive trigger to one byte.

A benchmark, not a test: it prints figures and asserts no time. It boots
the kernel tests' guest (Debian's kernel in QEMU, whose second serial port
is an emulated 16550A with its receive FIFO, trigger level and character
time-out), where a reader echoes one byte as soon as it has read a whole
packet from ttyS1. The host writes each packet at the pace of a 2400-baud
line and times from its last byte to the echo; the echo's own way back is
the same before and after, so the difference is the UART's wait.

  python3 bench/uart_trigger_bench.py --mscmouse build/app/mscmouse [--packets N] [--json]
"""

import argparse
import json
import pathlib
import statistics
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "kernel"))

import guest_image  # noqa: E402
import guest_kit  # noqa: E402
from guest import Guest  # noqa: E402
from guest_mouse import encode_packet, holds_open  # noqa: E402

BAUD = 2400
BYTE_SECONDS = 11 / BAUD  # 8N2: start, 8 data and 2 stop bits
LINE = "/dev/ttyS1"
RULES = "/etc/udev/rules.d/70-mscmouse.rules"
# Reads one packet, answers with one byte, for as long as the line is open.
SETTINGS = f"stty -F {LINE} {BAUD} raw -echo cs8 cstopb -parenb"
ECHO = f"(while head -c 5 >/dev/null; do printf x; done) <>{LINE} >&0 & echo $!"


def delays(guest, packets):
    """Seconds from each packet's last byte to the reader's answer."""
    sock = guest._socket("line")
    sock.settimeout(2.0)
    measured = []
    for n in range(packets):
        packet = encode_packet(n % 7 - 3, 3 - n % 7)
        for i, byte in enumerate(packet):
            if i:
                time.sleep(BYTE_SECONDS)
            sock.sendall(bytes([byte]))
        # QEMU's UART has each byte as it is written: its time-out runs from here.
        last = time.monotonic()
        answer = sock.recv(1)
        measured.append(time.monotonic() - last)
        if answer != b"x":
            raise RuntimeError(f"the reader answered {answer!r}")
        time.sleep(0.03)  # the line idle between packets, as between a mouse's reports
    return measured


def summary(values):
    ms = sorted(v * 1000 for v in values)
    return {"median_ms": round(statistics.median(ms), 2),
            "p10_ms": round(ms[len(ms) // 10], 2),
            "p90_ms": round(ms[len(ms) * 9 // 10], 2)}


def trigger(guest):
    return guest.out(f"cat /sys/class/tty/{LINE[5:]}/rx_trig_bytes").strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mscmouse", required=True)
    parser.add_argument("--packets", type=int, default=200)
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    kit = guest_kit.load()
    with tempfile.TemporaryDirectory(prefix="msc-bench-") as workdir:
        initramfs = guest_image.busybox_guest(kit, [args.mscmouse], f"{workdir}/initramfs")
        with Guest(kit, initramfs, workdir, log=lambda m: print(m, file=sys.stderr)) as guest:
            figures = {"baud": BAUD, "packets": args.packets,
                       "uart_timeout_ms": round(4 * BYTE_SECONDS * 1000, 2)}
            guest.out(SETTINGS)
            reader = guest.out(ECHO).split()[-1]
            guest.wait_for(holds_open(reader, LINE), "the reader did not open the line")
            figures["trigger_before"] = trigger(guest)
            delays(guest, 5)  # the reader settled, the line's first bytes behind it
            figures["before"] = summary(delays(guest, args.packets))
            guest.out(f"mkdir -p /etc/udev/rules.d && {args.mscmouse} --udev-rule --for x11-module "
                      f"--baud {BAUD} {LINE} >{RULES} && udevadm control --reload && "
                      f"udevadm trigger --action=add /sys/class/tty/{LINE[5:]} && "
                      "udevadm settle --timeout=20")
            figures["trigger_after"] = trigger(guest)
            figures["after"] = summary(delays(guest, args.packets))
    if args.json:
        print(json.dumps(figures))
        return 0
    print(f"a packet's delay after its last byte, {LINE} (QEMU's 16550A) at {BAUD} baud, "
          f"{args.packets} packets; the UART's time-out is 4 character times, "
          f"{figures['uart_timeout_ms']} ms")
    for when in ("before", "after"):
        s = figures[when]
        print(f"  {when:6} the rule: rx_trig_bytes {figures['trigger_' + when]:>2}: median "
              f"{s['median_ms']:6.2f} ms  (p10 {s['p10_ms']:.2f}, p90 {s['p90_ms']:.2f})")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except guest_kit.Unavailable as error:
        print(f"uart_trigger_bench: the kernel guest cannot run here: {error}", file=sys.stderr)
        sys.exit(77)
