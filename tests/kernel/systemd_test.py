# SPDX-License-Identifier: MIT
"""The service as a user lives it, with systemd as PID 1 in the guest:
plugging the adapter in starts mscmouse@<by-id name>.service through the
udev rule, libinput sees the virtual mouse move, an unplug and re-plug ride
through, `systemctl stop` releases a held button and ends with status 0,
and `systemd-analyze security` rates the unit SAFE."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from guest_mouse import (Background, Evtest, event_node, holds_open,  # noqa: E402
                         input_device_count, encode_packet, LEFT)
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import OPTIONS, guest_fixture, log  # noqa: E402
from systemd_guest import systemd_guest  # noqa: E402
from usb_adapter_test import (BY_ID, UNIT, check_rule_applied, plug,  # noqa: E402
                              project_rule, replug, unplug, unplug_with_left_held)

# What `systemd-analyze security` may rate the unit at most: 1.0 is "SAFE".
MOST_EXPOSURE = 1.0


def service_state(guest):
    return dict(line.split("=", 1) for line in guest.out(
        f"systemctl show -p ActiveState,MainPID,Result,ExecMainCode,ExecMainStatus "
        f"'{UNIT}'").split())


@case
def service_follows_the_adapter(args, kit, workdir):
    with systemd_guest(kit, args.build_dir, project_rule(args.source_dir), workdir,
                       log) as guest:
        check_equal("the service before the adapter is plugged", "inactive",
                    service_state(guest)["ActiveState"])
        plug(guest)
        tty = check_rule_applied(guest, "plugged in")
        guest.wait_for(f"systemctl is-active -q '{UNIT}'", f"{UNIT} did not start", 20.0)
        pid = service_state(guest)["MainPID"]
        node = event_node(guest)
        guest.wait_for(holds_open(pid, tty), f"the service did not open {tty}")

        libinput = Background(guest, "libinput", f"libinput debug-events --device {node}")
        guest.wait_for("grep -q DEVICE_ADDED /tmp/libinput.out", "libinput did not start")
        guest.send(encode_packet(9, -9), line="adapter")
        guest.wait_for("grep -q POINTER_MOTION /tmp/libinput.out", "libinput saw no motion",
                       5.0, show="/tmp/libinput.out")
        libinput.stop("INT")

        evtest = Evtest(guest, node)
        unplug_with_left_held(guest)
        state = service_state(guest)
        check_equal("the service after the unplug", ("active", pid),
                    (state["ActiveState"], state["MainPID"]))
        check_equal("virtual mice after the unplug", 1, input_device_count(guest))

        replug(guest, pid)
        guest.send(encode_packet(-7, 3) + encode_packet(0, 0, LEFT), line="adapter")
        guest.wait_for("[ $(grep -c 'BTN_LEFT), value 1' /tmp/evtest.out) -ge 2 ]",
                       "motion and a press after the re-plug", 5.0)
        # The kernel also lets go of a destroyed device's buttons; mscmouse's
        # own release is the one at the unplug above, with the device alive.
        guest.out(f"systemctl stop '{UNIT}'", timeout=30.0)
        _, frames = evtest.finish()
        check_equal("frames from the service",
                    [["BTN_LEFT 1"], ["BTN_LEFT 0"], ["REL_X -7", "REL_Y 3"], ["BTN_LEFT 1"],
                     ["BTN_LEFT 0"]], frames)
        state = service_state(guest)
        check_equal("the service after systemctl stop",
                    {"ActiveState": "inactive", "Result": "success", "ExecMainCode": "1",
                     "ExecMainStatus": "0"},
                    {key: state[key] for key in
                     ("ActiveState", "Result", "ExecMainCode", "ExecMainStatus")})
        check_equal("virtual mice after the stop", 0, input_device_count(guest))

        report = guest.out("systemd-analyze security mscmouse@.service | cat")
        match = re.search(r"Overall exposure level for mscmouse@\S*: (\d+\.\d+) (\w+)", report)
        check(match, f"systemd-analyze security gave no overall level:\n{report}")
        log(f"systemd-analyze security: {match.group(1)} {match.group(2)}")
        check(float(match.group(1)) <= MOST_EXPOSURE,
              f"the unit is rated {match.group(1)} {match.group(2)}, more than "
              f"{MOST_EXPOSURE}:\n{report}")


# The rule of each path as the installed mscmouse writes it for the adapter
# plugged in, and whether the adapter's next plug-in starts the service.
# The X module's rule first: with no service ever started, nothing of the
# other rule's run could be what keeps it down.
PATH_RULES = [("the X module's rule", "--for x11-module", False),
              ("the service's rule", "", True)]


@case
def x11_module_rule_starts_no_service_and_the_service_rule_does(args, kit, workdir):
    with systemd_guest(kit, args.build_dir, None, workdir, log) as guest:
        plug(guest)
        guest.wait_for(f"[ -e {BY_ID} ]", f"no {BY_ID}", 15.0)
        for name, options, starts in PATH_RULES:
            guest.out(f"mscmouse --udev-rule {options} {BY_ID} "
                      ">/etc/udev/rules.d/70-mscmouse.rules && udevadm control --reload")
            unplug(guest)
            guest.wait_for(f"[ ! -e {BY_ID} ]", f"{name}: {BY_ID} stayed after the unplug")
            plug(guest)
            guest.wait_for(f"[ -e {BY_ID} ]", f"{name}: no {BY_ID} after the plug-in", 15.0)
            guest.run("udevadm settle --timeout=10", check=False)
            wants = [line for line in guest.out(f"udevadm info {BY_ID}").splitlines()
                     if "SYSTEMD_WANTS" in line]
            if starts:
                check_equal(f"{name}: what the adapter wants", [f"E: SYSTEMD_WANTS={UNIT}"], wants)
                guest.wait_for(f"systemctl is-active -q '{UNIT}'", f"{UNIT} did not start", 20.0)
                guest.out(f"systemctl stop '{UNIT}'", timeout=30.0)
            else:
                check_equal(f"{name}: what the adapter wants", [], wants)
                # Time for a start that should not come.
                time.sleep(3)
                units = guest.out("systemctl list-units --all --plain --no-legend "
                                  "'mscmouse@*'").strip()
                check_equal(f"{name}: mscmouse units after the plug-in", "", units)


@case
def the_service_on_a_line_another_reader_holds_says_to_keep_one_path(args, kit, workdir):
    # The unit hides other processes from the service, so it cannot tell
    # the X module from any other reader; it names the two paths and how to
    # keep one, and takes the line once it is free.
    with systemd_guest(kit, args.build_dir, project_rule(args.source_dir), workdir,
                       log) as guest:
        plug(guest)
        tty = check_rule_applied(guest, "plugged in")
        guest.wait_for(f"systemctl is-active -q '{UNIT}'", f"{UNIT} did not start", 20.0)
        guest.out(f"systemctl stop '{UNIT}'", timeout=30.0)
        # What the service says, where the test reads it: systemd opens the
        # file before the sandbox.
        guest.out("mkdir -p /etc/systemd/system/mscmouse@.service.d && printf "
                  "'[Service]\\nStandardError=append:/run/msc-service.err\\n' "
                  ">/etc/systemd/system/mscmouse@.service.d/err.conf && systemctl daemon-reload")
        holder = Background(guest, "holder", f"/usr/local/bin/mscmouse --output json {tty}")
        guest.wait_for("grep -q reading /tmp/holder.err", "the other reader did not take the line",
                       show="/tmp/holder.err")
        guest.out(f"systemctl start '{UNIT}'", timeout=30.0)
        guest.wait_for("grep -q 'is busy' /run/msc-service.err", "the service said nothing busy",
                       10.0, show="/run/msc-service.err")
        said = guest.out("cat /run/msc-service.err")
        for part in ("two paths are set up for this one mouse", "Keep one",
                     # The unit as a word to paste: its backslashes as they are.
                     "sudo systemctl disable --now '" + UNIT + "'",
                     "sudo fuser -v"):
            check(part in said, f"the service's busy message lacks {part!r}:\n{said}")
        check("kill" not in said and "run mscmouse" not in said,
              f"the service's busy message advises the program's way out:\n{said}")
        holder.stop("INT")
        pid = service_state(guest)["MainPID"]
        guest.wait_for(holds_open(pid, tty), f"the service did not take {tty} once it was free",
                       15.0, show="/run/msc-service.err")


if __name__ == "__main__":
    sys.exit(main(OPTIONS, fixture=guest_fixture))
