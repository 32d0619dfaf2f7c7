# SPDX-License-Identifier: MIT
"""mscmouse on QEMU's emulated FTDI adapter in a guest with udevd and
Debian's rules: the project's udev rule on the adapter's by-id name, the
virtual mouse as libinput sees it, and the adapter pulled out and plugged
back through QEMU's monitor under --reconnect."""

import os
import pathlib
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import guest_image  # noqa: E402
from guest import Guest, ADAPTER_SERIAL  # noqa: E402
from guest_mouse import (MOUSE_NAME, Background, Evtest, event_node, holds_open,  # noqa: E402
                         input_device_count, encode_packet,
                         LEFT, MIDDLE, RIGHT)
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import OPTIONS, guest_fixture, log  # noqa: E402

BY_ID = f"/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_{ADAPTER_SERIAL}-if00-port0"
# systemd-escape serial/by-id/usb-QEMU_QEMU_USB_SERIAL_MSC0042-if00-port0
UNIT = (f"mscmouse@serial-by\\x2did-usb\\x2dQEMU_QEMU_USB_SERIAL_{ADAPTER_SERIAL}"
        "\\x2dif00\\x2dport0.service")


def project_rule(source_dir):
    """install/70-mscmouse.rules with this adapter's by-id name and serial put
    in, as its comments tell a user to."""
    rule = (pathlib.Path(source_dir) / "install/70-mscmouse.rules").read_text()
    check("FTDI_FT232R_USB_UART_A600XXXX" in rule, "the rule's example adapter name changed")
    rule = rule.replace("FTDI_FT232R_USB_UART_A600XXXX", f"QEMU_QEMU_USB_SERIAL_{ADAPTER_SERIAL}")
    return rule.replace("A600XXXX", ADAPTER_SERIAL).encode()


def boot(kit, args, workdir):
    rule = ("/etc/udev/rules.d/70-mscmouse.rules", project_rule(args.source_dir))
    initramfs = guest_image.busybox_guest(kit, [args.mscmouse], f"{workdir}/initramfs", [rule])
    return Guest(kit, initramfs, workdir, usb_adapter=True, log=log)


def check_rule_applied(guest, when):
    guest.wait_for(f"[ -e {BY_ID} ]", f"{when}: no {BY_ID}", 15.0)
    guest.run("udevadm settle --timeout=10", check=False)
    tty = guest.out(f"readlink -f {BY_ID}").strip()
    latency = guest.out(f"cat /sys/bus/usb-serial/devices/{tty[5:]}/latency_timer").strip()
    check_equal(f"{when}: latency_timer of {tty}", "1", latency)
    info = guest.out(f"udevadm info {tty}")
    tags = [line for line in info.splitlines() if line.startswith("E: TAGS=")]
    check(tags and ":uaccess:" in tags[0] and ":systemd:" in tags[0],
          f"{when}: {tty} lacks the uaccess and systemd tags:\n{info}")
    check(f"E: SYSTEMD_WANTS={UNIT}" in info, f"{when}: {tty} wants no {UNIT}:\n{info}")
    return tty


def unplug(guest, timeout=15.0):
    """Pulls the adapter out and waits until QEMU has let go of it: device_del
    only asks, and the same id and chardev cannot be plugged in again before
    QEMU has finished removing the device, which its DEVICE_DELETED says."""
    guest.qmp("device_del", id="adapter")
    guest.wait_event("DEVICE_DELETED", timeout, device="adapter")


def plug(guest):
    reply = guest.monitor(f"device_add {Guest.adapter_device()}")
    check("Error" not in reply, f"QEMU's monitor refused device_add: {reply[-300:]}")


def unplug_with_left_held(guest):
    """Holds left, pulls the adapter out, and waits for evtest (running into
    /tmp/evtest.out) to see the release and for the by-id name to go."""
    guest.send(encode_packet(0, 0, LEFT), line="adapter")
    guest.wait_for("grep -q 'BTN_LEFT), value 1' /tmp/evtest.out", "left press", 5.0)
    unplug(guest)
    guest.wait_for("grep -q 'BTN_LEFT), value 0' /tmp/evtest.out",
                   "left released when the adapter was pulled out", 10.0)
    guest.wait_for(f"[ ! -e {BY_ID} ]", f"{BY_ID} stayed after the unplug", 10.0)


def replug(guest, pid):
    """Plugs the adapter back and waits for process PID to open it again."""
    plug(guest)
    tty = check_rule_applied(guest, "after the re-plug")
    guest.wait_for(holds_open(pid, tty), f"mscmouse (pid {pid}) did not reopen {tty}", 15.0)
    return tty


# What the mouse sends, and what libinput must then have reported. libinput
# holds a middle press until the release (the middle button also scrolls).
LIBINPUT_CASES = [
    ([encode_packet(6, -4)], ["POINTER_MOTION"]),
    ([encode_packet(0, 0, LEFT), encode_packet(0, 0)],
     ["BTN_LEFT (272) pressed", "BTN_LEFT (272) released"]),
    ([encode_packet(0, 0, MIDDLE), encode_packet(0, 0)],
     ["BTN_MIDDLE (274) pressed", "BTN_MIDDLE (274) released"]),
    ([encode_packet(0, 0, RIGHT), encode_packet(0, 0)],
     ["BTN_RIGHT (273) pressed", "BTN_RIGHT (273) released"]),
]


@case
def adapter_plugged_unplugged_and_replugged(args, kit, workdir):
    with boot(kit, args, workdir) as guest:
        tty = check_rule_applied(guest, "at boot")
        mouse = Background(guest, "mscmouse",
                           f"{args.mscmouse} --output uinput --reconnect {BY_ID}")
        node = event_node(guest)
        guest.wait_for(holds_open(mouse.pid, tty), f"mscmouse did not open {tty}")

        listed = guest.out("libinput list-devices")
        block = [b for b in listed.split("\n\n") if MOUSE_NAME in b]
        check(block and re.search(r"Capabilities:\s+pointer\s*$", block[0], re.M),
              f"libinput does not list the virtual mouse as a pointer:\n{listed}")
        libinput = Background(guest, "libinput", f"libinput debug-events --device {node}")
        guest.wait_for("grep -q DEVICE_ADDED /tmp/libinput.out", "libinput did not start")
        for packets, reports in LIBINPUT_CASES:
            guest.send(b"".join(packets), line="adapter")
            for report in reports:
                guest.wait_for(f"grep -q '{report}' /tmp/libinput.out",
                               f"libinput reports {report}", 5.0, show="/tmp/libinput.out")
        libinput.stop("INT")

        evtest = Evtest(guest, node)
        # Another program keeps the old tty open, so the adapter comes back
        # under another number, which only the by-id name follows.
        Background(guest, "holder", f"sleep 600 <{tty}")
        unplug_with_left_held(guest)
        check(mouse.alive(), f"mscmouse ended at the unplug: {mouse.stderr()}")
        check_equal("virtual mice after the unplug", 1, input_device_count(guest))

        new_tty = replug(guest, mouse.pid)
        check(new_tty != tty, f"the adapter came back as {new_tty} again")
        # The holder stays until the guest ends: ending it here, just after
        # the re-plug, has been seen to take the guest's init down with it.
        guest.send(encode_packet(-7, 3), line="adapter")
        guest.wait_for("grep -q 'REL_X), value -7' /tmp/evtest.out", "motion after re-plug", 5.0)
        _, frames = evtest.finish()
        check_equal("frames across the unplug and re-plug",
                    [["BTN_LEFT 1"], ["BTN_LEFT 0"], ["REL_X -7", "REL_Y 3"]], frames)
        check_equal("mscmouse exit status on SIGTERM", 0, mouse.stop())


if __name__ == "__main__":
    sys.exit(main(OPTIONS, fixture=guest_fixture))
