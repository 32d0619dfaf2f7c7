# SPDX-License-Identifier: MIT
"""The rules `mscmouse --udev-rule` writes, made in a guest with udevd and
Debian's rules from the guest's own lines (ttyS1, an 8250 UART that QEMU
makes a 16550A, and QEMU's FTDI adapter): each path's rule passes
`udevadm test` (this udev has no `udevadm verify`), and once installed sets
what it says: the modem manager kept off, uaccess, the service wanted only
by the service's rule, the adapter's latency timer and the UART's receive
trigger."""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import guest_image  # noqa: E402
from guest import Guest  # noqa: E402
from usb_adapter_test import BY_ID, UNIT  # noqa: E402
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import OPTIONS, guest_fixture, log  # noqa: E402

RULES = "/etc/udev/rules.d/70-mscmouse.rules"
# What the kernel gives them, put back before each rule shows its own.
KERNEL_DEFAULTS = {"rx_trig_bytes": "8", "latency_timer": "16"}

# Each case: its name, the arguments after --udev-rule, the line's sysfs
# path, and what udev must then hold for it: its properties (None: must
# not be set) and sysfs attributes.
# The UART at 2400 comes first: a line once set below 2400 keeps the
# trigger of one byte the kernel gave it then.
CASES = [
    ("ttyS1 for the X module at 2400", "--for x11-module --baud 2400 /dev/ttyS1",
     "/sys/class/tty/ttyS1", {"ID_MM_DEVICE_IGNORE": "1", "SYSTEMD_WANTS": None},
     {"/sys/class/tty/ttyS1/rx_trig_bytes": "1"}),
    ("ttyS1 for the service", "/dev/ttyS1", "/sys/class/tty/ttyS1",
     {"ID_MM_DEVICE_IGNORE": "1", "SYSTEMD_WANTS": "mscmouse@ttyS1.service"}, {}),
    ("the adapter for the X module", f"--for x11-module {BY_ID}", "/sys/class/tty/ttyUSB0",
     {"ID_MM_DEVICE_IGNORE": "1", "SYSTEMD_WANTS": None},
     {"/sys/bus/usb-serial/devices/ttyUSB0/latency_timer": "1"}),
    ("the adapter for the service", BY_ID, "/sys/class/tty/ttyUSB0",
     {"ID_MM_DEVICE_IGNORE": "1", "SYSTEMD_WANTS": UNIT},
     {"/sys/bus/usb-serial/devices/ttyUSB0/latency_timer": "1"}),
]


def properties(text):
    """KEY=VALUE lines (udevadm test's list, indented under "Properties:"
    since udev 256, or udevadm info's E: lines)."""
    found = {}
    for line in text.splitlines():
        match = re.match(r"^(?:E: | +)?([A-Z_][A-Z0-9_]*)=(.*)$", line)
        if match:
            found[match.group(1)] = match.group(2)
    return found


def check_holds(name, what, found, expected):
    for key, value in expected.items():
        check_equal(f"{name}: {key} in {what}", value, found.get(key))
    # Debian's own rules tag every tty "systemd"; SYSTEMD_WANTS is what starts a unit.
    tags = found.get("CURRENT_TAGS", found.get("TAGS", ""))
    check(":uaccess:" in tags, f"{name}: no uaccess tag in {what}: {tags!r}")


@case
def udev_rules_of_each_path_pass_udevadm_test_and_take_effect(args, kit, workdir):
    initramfs = guest_image.busybox_guest(kit, [args.mscmouse], f"{workdir}/initramfs")
    with Guest(kit, initramfs, workdir, usb_adapter=True, log=log) as guest:
        guest.wait_for(f"[ -e {BY_ID} ]", f"no {BY_ID}", 15.0)
        guest.out(f"mkdir -p {RULES.rsplit('/', 1)[0]}")
        check_equal("ttyS1's receive trigger before any rule", "8",
                    guest.out("cat /sys/class/tty/ttyS1/rx_trig_bytes").strip())
        # --diagnose at 2400 sees the trigger and names the rule that sets it.
        _, out = guest.run(f"{args.mscmouse} --diagnose --baud 2400 --seconds 1 --output json "
                           "/dev/ttyS1 2>/dev/null", check=False)
        report = json.loads(out)
        check_equal("the trigger --diagnose reports", 8, report["rx_trigger_bytes"])
        check(any("echo 1 | sudo tee /sys/class/tty/ttyS1/rx_trig_bytes (mscmouse --udev-rule "
                  "--for x11-module --baud 2400 /dev/ttyS1" in advice
                  for advice in report["advice"]), f"no advice on the trigger: {report['advice']}")
        for name, arguments, sysfs, expected, attributes in CASES:
            guest.out(f"{args.mscmouse} --udev-rule {arguments} >{RULES}")
            log(f"{name}: the rule\n{guest.out(f'cat {RULES}')}")
            guest.out("udevadm control --reload")
            status, tested = guest.run(f"udevadm test --action=add {sysfs} 2>&1", check=False)
            check_equal(f"{name}: udevadm test's exit status", 0, status)
            complaints = [line for line in tested.splitlines() if "70-mscmouse.rules" in line and
                          re.search(r"(?i)invalid|ignor|unknown|error|fail", line)]
            check_equal(f"{name}: udevadm test's complaints about the rule", [], complaints)
            check_holds(name, "udevadm test", properties(tested), expected)

            # Installed: what an add event (a plug-in, a boot) leaves.
            for attribute in attributes:
                guest.out(f"echo {KERNEL_DEFAULTS[attribute.rsplit('/', 1)[1]]} >{attribute}")
            # --settle waits for these events themselves: a bare settle can
            # find the queue empty before a slow guest's udevd has them.
            paths = " ".join(sorted({sysfs, *(a.rsplit("/", 1)[0] for a in attributes)}))
            guest.out(f"udevadm trigger --settle --action=add {paths}", timeout=90)
            check_holds(name, "udev's database",
                        properties(guest.out(f"udevadm info --query=property {sysfs}")),
                        expected)
            for attribute, value in attributes.items():
                check_equal(f"{name}: {attribute}", value, guest.out(f"cat {attribute}").strip())


if __name__ == "__main__":
    sys.exit(main(OPTIONS, fixture=guest_fixture))
