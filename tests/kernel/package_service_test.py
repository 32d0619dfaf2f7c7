#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian package's maintainer scripts with running instances, under
systemd as PID 1 in the guest: an instance enabled and started on a
built-in UART is restarted by an upgrade (a new process of the new
program), stopped for good by a removal (no restart loop once the program
is gone), and its links are gone after a purge.

Runs outside the suite, after scripts/package.sh: it installs the built
.deb files (--dist, and --next for the upgrade) with dpkg in the guest,
whose /usr and /etc are the host's under an overlay. Skips itself where
QEMU or the kernel cannot be had (a failure under CI=true)."""

import glob
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import guest_fixture, log  # noqa: E402
from systemd_guest import systemd_guest  # noqa: E402

UNIT = "mscmouse@ttyS1.service"
LINK = f"/etc/systemd/system/multi-user.target.wants/{UNIT}"
# The unit's RestartSec and then some: a restart loop would show by then.
LONGER_THAN_A_RESTART = 7


def state_of(vm):
    return dict(line.split("=", 1) for line in vm.out(
        f"systemctl show -p ActiveState,SubState,MainPID,NRestarts,LoadState '{UNIT}'").split())


def debs(folder):
    found = {os.path.basename(p).split("_")[0]: os.path.basename(p)
             for p in glob.glob(os.path.join(folder, "*.deb"))}
    for package in ("libmscdriver0", "mscmouse"):
        check(package in found, f"no {package}_*.deb in {folder}: run scripts/package.sh first")
    return found


def dpkg(vm, *args):
    # Debian's dpkg, not the console shell's busybox applet. The guest's
    # database starts empty: the libraries the packages need are the host's,
    # on its /usr, so dependencies are not checked.
    return vm.out("/usr/bin/dpkg --force-depends " + " ".join(args), timeout=120.0)


def running_pid(vm, when):
    vm.wait_for(f"systemctl is-active -q '{UNIT}'", f"{when}: {UNIT} is not active", 30.0)
    pid = state_of(vm)["MainPID"]
    vm.wait_for(f"ls -l /proc/{pid}/fd | grep -q ' /dev/ttyS1$'",
                f"{when}: {UNIT} does not hold /dev/ttyS1", 15.0)
    return pid


@case
def instances_follow_the_package(args, kit, workdir):
    now, next_ = debs(args.dist), debs(args.next)
    shares = [("hostdist", os.path.abspath(args.dist)), ("hostnext", os.path.abspath(args.next))]
    with systemd_guest(kit, None, None, workdir, log, shares=shares, multi_user=True) as vm:
        for tag, where in (("hostdist", "/dist"), ("hostnext", "/next")):
            vm.out(f"mkdir -p {where} && mount -t 9p -o trans=virtio,version=9p2000.L,ro "
                   f"{tag} {where}")
        vm.out("mkdir -p /var/lib/dpkg/info /var/lib/dpkg/updates /var/lib/dpkg/triggers && "
               "touch /var/lib/dpkg/status /var/lib/dpkg/available")
        # A container's policy-rc.d (exit 101: start and stop nothing) is the
        # host's, not the guest's: a machine that boots has none.
        vm.out("rm -f /usr/sbin/policy-rc.d")
        dpkg(vm, "-i", f"/dist/{now['libmscdriver0']}", f"/dist/{now['mscmouse']}")
        version = vm.out("mscmouse --version").strip()
        vm.out(f"systemctl enable --now {UNIT}", timeout=30.0)
        first = running_pid(vm, "after enable --now")

        dpkg(vm, "-i", f"/next/{next_['libmscdriver0']}", f"/next/{next_['mscmouse']}")
        upgraded = vm.out("mscmouse --version").strip()
        check(upgraded != version, f"the upgrade left mscmouse at {version}")
        second = running_pid(vm, "after the upgrade")
        check(second != first, f"the upgrade did not restart {UNIT}: still process {first}")
        exe = vm.out(f"readlink /proc/{second}/exe").strip()
        check_equal(f"the program {UNIT} runs after the upgrade", "/usr/bin/mscmouse", exe)
        log(f"upgrade {version} -> {upgraded}: {UNIT} restarted, {first} -> {second}")

        dpkg(vm, "-r", "mscmouse")
        time.sleep(LONGER_THAN_A_RESTART)
        gone = state_of(vm)
        check(gone["ActiveState"] in ("inactive", "failed") and gone["SubState"] != "auto-restart"
              and gone["NRestarts"] == "0",
              f"after dpkg -r mscmouse, {UNIT} should be stopped and stay down: {gone}")
        check(vm.run(f"[ -L {LINK} ]", check=False)[0] == 0,
              f"removal (not purge) should keep the instance enabled: no {LINK}")

        dpkg(vm, "-P", "mscmouse")
        check(vm.run(f"[ ! -L {LINK} ] && [ ! -e {LINK} ]", check=False)[0] == 0,
              f"dpkg -P mscmouse left {LINK}")
        left = vm.out("ls /etc/systemd/system/*.wants/ | grep -c 'mscmouse@' || true").strip()
        check_equal("instance links left after the purge", "0", left)
        log(f"remove stopped {UNIT} for good; purge removed {LINK}")


if __name__ == "__main__":
    sys.exit(main(("--dist", "--next"), fixture=guest_fixture))
