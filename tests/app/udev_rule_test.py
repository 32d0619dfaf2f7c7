# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse --udev-rule: the rule of each path for an
adapter udev knows by a /dev/serial/by-id name, and each reason it gives
for none.

Run one case: udev_rule_test.py --mscmouse PATH CASE
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import case, check, main  # noqa: E402
from pty_fixture import PtyPair, run  # noqa: E402

BY_ID = "serial/by-id/usb-FTDI_FT232R_USB_UART_A600XXXX-if00-port0"

# What udevadm info answers for an FTDI adapter, shortened: its links, and
# the walk up to the USB device that holds its serial number.
FTDI_UDEVADM = f"""#!/bin/sh
case "$2" in
  --query=symlink) echo "{BY_ID} serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0" ;;
  --attribute-walk) cat <<'WALK'
  looking at device '/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0':
    KERNEL=="ttyUSB0"
    SUBSYSTEM=="tty"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0':
    SUBSYSTEMS=="usb-serial"
    DRIVERS=="ftdi_sio"

  looking at parent device '/devices/pci0000:00/0000:00:14.0/usb1/1-2':
    SUBSYSTEMS=="usb"
    DRIVERS=="usb"
    ATTRS{{idVendor}}=="0403"
    ATTRS{{serial}}=="A600XXXX"
WALK
  ;;
  *) exit 1 ;;
esac
"""


def ftdi_udevadm(folder):
    """Puts FTDI_UDEVADM in folder as udevadm; returns the environment that finds it first."""
    udevadm = os.path.join(folder, "udevadm")
    with open(udevadm, "w") as f:
        f.write(FTDI_UDEVADM)
    os.chmod(udevadm, 0o755)
    return dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}")


@case
def prints_the_rule_for_an_adapter_udev_names_by_id(args):
    # udev's side comes from a udevadm that answers as for an FTDI adapter;
    # the line itself is a real pseudo-terminal, so that DEVICE exists.
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
        env = ftdi_udevadm(tmp)
        result = run(args.mscmouse, "--udev-rule", pty.path, env=env)
    check(result.returncode == 0 and result.stderr == "",
          f"exit {result.returncode}, stderr {result.stderr!r}")
    rule = result.stdout
    service = ("mscmouse@serial-by\\x2did-usb\\x2dFTDI_FT232R_USB_UART_A600XXXX"
               "\\x2dif00\\x2dport0.service")
    for term in (f'SYMLINK=="{BY_ID}"', f'ENV{{SYSTEMD_WANTS}}+="{service}"',
                 'ATTRS{serial}=="A600XXXX"', 'ATTR{latency_timer}="1"',
                 f"mscmouse --udev-rule {pty.path}"):
        check(term in rule, f"the rule should hold {term}: {rule}")


@case
def the_x11_module_rule_wants_no_service(args):
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
        env = ftdi_udevadm(tmp)
        result = run(args.mscmouse, "--udev-rule", "--for", "x11-module", pty.path, env=env)
    check(result.returncode == 0 and result.stderr == "",
          f"exit {result.returncode}, stderr {result.stderr!r}")
    rule = result.stdout
    for term in (f'SYMLINK=="{BY_ID}"', 'TAG+="uaccess"', 'ENV{ID_MM_DEVICE_IGNORE}="1"',
                 'ATTR{latency_timer}="1"', f"mscmouse --udev-rule --for x11-module {pty.path}"):
        check(term in rule, f"the rule should hold {term}: {rule}")
    for term in ("SYSTEMD_WANTS", 'TAG+="systemd"'):
        check(term not in rule, f"the X module's rule should not hold {term}: {rule}")


@case
def refuses_a_line_without_a_by_id_name(args):
    # A pseudo-terminal has no /dev/serial/by-id name, and where udevadm or
    # udev itself is missing that is said instead; a rule is never printed.
    with PtyPair() as pty:
        result = run(args.mscmouse, "--udev-rule", pty.path)
    check(result.returncode == 1 and result.stdout == "", f"exit {result.returncode}, "
          f"stdout {result.stdout!r}")
    said = result.stderr
    check(pty.path in said and ("has no /dev/serial/by-id name" in said or "udevadm" in said),
          f"stderr should name the line and what is missing: {said!r}")
    check(said.count("\n") == 1, f"one message, in one line: {said!r}")


@case
def for_a_missing_path_says_it_does_not_exist(args):
    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "ttyUSB9")
        result = run(args.mscmouse, "--udev-rule", missing)
    check(result.returncode == 1 and result.stdout == "", f"exit {result.returncode}, "
          f"stdout {result.stdout!r}")
    check(result.stderr == f"mscmouse: {missing} does not exist. Plug the adapter in and give "
          "its name as ls -l /dev/serial/by-id/ shows it.\n", f"stderr {result.stderr!r}")


@case
def without_a_device_says_where_to_find_its_name(args):
    result = run(args.mscmouse, "--udev-rule")
    check(result.returncode == 2 and result.stdout == "" and result.stderr.startswith(
          "DEVICE: give the line to write a rule for: an adapter by its name in "
          "/dev/serial/by-id/ (ls -l /dev/serial/by-id/ lists them), or a built-in port such as "
          "/dev/ttyS0\n"),
          f"exit {result.returncode}, stderr {result.stderr!r}")


if __name__ == "__main__":
    sys.exit(main(["--mscmouse"]))
