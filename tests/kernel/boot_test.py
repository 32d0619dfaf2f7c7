#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The service across boots, with systemd as PID 1 in the guest: an adapter
already plugged in at boot starts its unit through udev's coldplug, and an
instance on a built-in UART that `systemctl enable --now` started runs
again after a reboot with the same /etc, until `systemctl disable --now`,
after which it stays down across the next boot too."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import OPTIONS, guest_fixture, log  # noqa: E402
from systemd_guest import save_state, systemd_guest  # noqa: E402
from usb_adapter_test import UNIT, check_rule_applied, project_rule  # noqa: E402

UART_UNIT = "mscmouse@ttyS1.service"
UART_LINK = f"/etc/systemd/system/multi-user.target.wants/{UART_UNIT}"


def state_of(guest, unit):
    return dict(line.split("=", 1) for line in guest.out(
        f"systemctl show -p ActiveState,MainPID,UnitFileState,NRestarts '{unit}'").split())


def wait_active(guest, unit, when):
    guest.wait_for(f"systemctl is-active -q '{unit}'", f"{when}: {unit} is not active", 30.0)
    state = state_of(guest, unit)
    check(state["MainPID"] != "0", f"{when}: {unit} is active without a process: {state}")
    # The program holds the line: the unit did not only start, it runs.
    tty = "/dev/" + unit.split("@", 1)[1].rsplit(".", 1)[0]
    if "\\x2d" not in tty:
        guest.wait_for(f"ls -l /proc/{state['MainPID']}/fd | grep -q ' {tty}$'",
                       f"{when}: {unit} does not hold {tty} open", 15.0)
    return state


@case
def adapter_plugged_at_boot_starts_its_service(args, kit, workdir):
    with systemd_guest(kit, args.build_dir, project_rule(args.source_dir), workdir, log,
                       adapter_at_boot=True) as guest:
        check_rule_applied(guest, "at boot")
        wait_active(guest, UNIT, "an adapter plugged in at boot")
        log(f"coldplug started {UNIT}")


def boot_again(kit, args, workdir, state, guest, when):
    """Keeps the guest's /etc, powers it off and boots it again."""
    save_state(guest)
    guest.stop()
    log(f"guest: rebooting {when}")
    return systemd_guest(kit, args.build_dir, None, workdir, log, state=state,
                         multi_user=True).start()


@case
def uart_instance_enabled_now_and_after_reboot(args, kit, workdir):
    state = f"{workdir}/state"
    os.makedirs(state)
    guest = systemd_guest(kit, args.build_dir, None, workdir, log, state=state,
                          multi_user=True).start()
    try:
        check_equal(f"{UART_UNIT} before it is enabled", "inactive",
                    state_of(guest, UART_UNIT)["ActiveState"])
        guest.out(f"systemctl enable --now {UART_UNIT}", timeout=30.0)
        check(guest.run(f"[ -L {UART_LINK} ]", check=False)[0] == 0,
              f"systemctl enable made no {UART_LINK}")
        wait_active(guest, UART_UNIT, "after enable --now")

        guest = boot_again(kit, args, workdir, state, guest, "with the instance enabled")
        after = wait_active(guest, UART_UNIT, "after the reboot")
        check_equal(f"{UART_UNIT}'s unit file state after the reboot", "enabled",
                    after["UnitFileState"])

        guest.out(f"systemctl disable --now {UART_UNIT}", timeout=30.0)
        check_equal(f"{UART_UNIT} after disable --now", "inactive",
                    state_of(guest, UART_UNIT)["ActiveState"])
        check(guest.run(f"[ ! -e {UART_LINK} ]", check=False)[0] == 0,
              f"systemctl disable left {UART_LINK}")

        guest = boot_again(kit, args, workdir, state, guest, "with the instance disabled")
        # What multi-user.target pulls in has started by the time the
        # console's shell answers; wait a little longer all the same.
        guest.run("sleep 3", timeout=30.0)
        down = state_of(guest, UART_UNIT)
        check_equal(f"{UART_UNIT} after the next boot", ("inactive", "disabled"),
                    (down["ActiveState"], down["UnitFileState"]))
    finally:
        guest.stop()


if __name__ == "__main__":
    sys.exit(main(OPTIONS, fixture=guest_fixture))
