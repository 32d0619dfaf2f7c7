# SPDX-License-Identifier: MIT
"""mscmouse --diagnose without a DEVICE on a real kernel: the guest has two
8250 UARTs (ttyS0, its console, and ttyS1), two ttyS nodes with no UART
behind them, and QEMU's FTDI adapter. A mouse on one line and another
program's bytes on another: the scan names the line with the mouse."""

import contextlib
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import guest_image  # noqa: E402
from guest import Guest, BYTE_SECONDS  # noqa: E402
from guest_mouse import Background, encode_packet, holds_open  # noqa: E402
from usb_adapter_test import BY_ID  # noqa: E402
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import OPTIONS, guest_fixture, log  # noqa: E402

SECONDS = 2  # each line's listening at 1200, as the scan is given it


class Sender(threading.Thread):
    """Writes BYTES into a guest line over and over, at a 1200-baud pace,
    until stopped: a mouse being moved, or another program talking."""

    def __init__(self, guest, line, data):
        super().__init__(daemon=True)
        self.sock = guest._socket(line)
        self.data = data
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            for byte in self.data:
                self.sock.sendall(bytes([byte]))
                time.sleep(BYTE_SECONDS)
            time.sleep(0.05)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.join(10)


MOUSE = encode_packet(5, -3) + encode_packet(-4, 2) + encode_packet(0, 0)
MODEM_TALK = b"ATZ\r\nOK\r\n"

# Each case: its name, what goes on which line ("line" is ttyS1, "adapter"
# the FTDI adapter), the line another program holds open, if any, and the
# one line the scan must name.
CASES = [
    ("the mouse on the adapter, a modem's words on ttyS1",
     {"adapter": MOUSE, "line": MODEM_TALK}, None, BY_ID),
    ("the mouse on ttyS1, the adapter silent", {"line": MOUSE}, None, "/dev/ttyS1"),
    # Last: the holder stays until the guest ends (see uart_test.py).
    ("ttyS1 held by another program, the mouse on the adapter", {"adapter": MOUSE},
     "/dev/ttyS1", BY_ID),
]


def scan(guest, mscmouse, output):
    """Runs the scan in the guest; returns its exit status and what it printed."""
    return guest.run(f"{mscmouse} --diagnose --seconds {SECONDS} --output {output} "
                     "2>/tmp/scan.err", timeout=90.0, check=False)


@case
def diagnose_scan_names_the_line_with_the_mouse(args, kit, workdir):
    initramfs = guest_image.busybox_guest(kit, [args.mscmouse], f"{workdir}/initramfs")
    with Guest(kit, initramfs, workdir, usb_adapter=True, log=log) as guest:
        guest.wait_for(f"[ -e {BY_ID} ]", f"no {BY_ID}", 15.0)
        uarts = guest.out("grep -c 'uart:16550A' /proc/tty/driver/serial").strip()
        check_equal("UARTs in the guest", "2", uarts)
        for name, lines, held, mouse_line in CASES:
            if held:
                holder = Background(guest, "holder", f"sleep 1000 <>{held}")
                guest.wait_for(holds_open(holder.pid, held), f"{name}: no holder")
            with contextlib.ExitStack() as senders:
                for line, data in lines.items():
                    senders.enter_context(Sender(guest, line, data))
                status, text = scan(guest, args.mscmouse, "text")
                log(f"{name}: the scan said:\n{text}")
                status_json, out = scan(guest, args.mscmouse, "json")
            try:
                report = json.loads(out)
            except json.JSONDecodeError:
                raise AssertionError(f"{name}: not one JSON object: {out!r}\n"
                                     f"{guest.out('cat /tmp/scan.err')}")
            listed = {line["kernel"]: line for line in report["lines"]}
            check_equal(f"{name}: the lines listed", ["ttyS0", "ttyS1", "ttyUSB0"],
                        sorted(listed))
            check_equal(f"{name}: the adapter by its by-id name", BY_ID,
                        listed["ttyUSB0"]["device"])
            check(listed["ttyS0"]["console"] and listed["ttyS0"]["diagnosis"] is None,
                  f"{name}: the console was listened to: {listed['ttyS0']}")
            check_equal(f"{name}: the mice found",
                        [{"device": mouse_line, "baud": 1200, "use": f"mscmouse {mouse_line}"}],
                        report["mice"])
            check_equal(f"{name}: exit status of both scans", (0, 0), (status, status_json))
            check(f"mouse: {mouse_line} at 1200 baud; use it: mscmouse {mouse_line}\n" in text,
                  f"{name}: the table does not name {mouse_line}:\n{text}")
            if held:
                diagnosis = [line for line in report["lines"]
                             if line["device"] == held][0]["diagnosis"]
                check_equal(f"{name}: the holder and the verdict",
                            ([holder.pid], ["sleep"], "busy"),
                            ([h["pid"] for h in diagnosis["holders"]],
                             [h["command"] for h in diagnosis["holders"]], diagnosis["verdict"]))
                check(f"{holder.pid} (sleep)" in text, f"{name}: no holder in the table:\n{text}")
            for line in report["lines"]:
                if line["device"] != mouse_line and line["diagnosis"] is not None:
                    check(line["mouse_baud"] is None,
                          f"{name}: a mouse heard on {line['device']} too: {line}")


if __name__ == "__main__":
    sys.exit(main(OPTIONS, fixture=guest_fixture))
