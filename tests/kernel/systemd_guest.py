# SPDX-License-Identifier: MIT
"""The systemd guest: a layer of files over the host's /usr and /etc (udev,
the project as `cmake --install` puts it, the project's udev rule, a test
target with a shell on the console) and the initramfs that mounts it all
and starts systemd as PID 1."""

import os
import pathlib
import shutil
import subprocess

import guest_image
from guest import Guest
from guest_kit import SYSTEMD_GUEST_MODULES

TEST_TARGET = """[Unit]
Description=Kernel test: udev and a shell on the console, nothing else
Requires=sysinit.target
Wants=msc-console.service systemd-udevd.service systemd-udev-trigger.service
After=sysinit.target
AllowIsolate=yes
"""

CONSOLE_SERVICE = """[Unit]
Description=Kernel test: the shell the test drives on the console
After=systemd-udevd.service systemd-udev-trigger.service

[Service]
Environment=SYSTEMD_PAGER=cat PAGER=cat PS1= PS2=
ExecStart=/bin/busybox sh -c 'stty -echo -onlcr; echo "guest: ready"; exec /bin/busybox sh'
StandardInput=tty-force
StandardOutput=tty
StandardError=tty
TTYPath=/dev/ttyS0
"""


def build_layer(kit, build_dir, rule, layer, multi_user=False):
    """The files the guest sees over the host's /usr and /etc; the project
    as cmake --install puts it unless build_dir is None. multi_user: the
    guest also reaches multi-user.target, as a real boot does, less the
    host's own services there and the gettys that would take the console."""
    layer = pathlib.Path(layer)
    udev = kit.udev_root
    # Debian 12's udev has files under /lib and /bin, Debian 13's only under /usr.
    for part, into in (("lib", "usr/lib"), ("bin", "usr/bin"), ("etc", "etc"), ("usr", "usr")):
        if (udev / part).is_dir():
            shutil.copytree(udev / part, layer / into, symlinks=True, dirs_exist_ok=True)
    if build_dir is not None:
        env = dict(os.environ, DESTDIR=str(layer))
        subprocess.run(["cmake", "--install", str(build_dir), "--prefix", "/usr/local"], env=env,
                       check=True, capture_output=True, timeout=120)
    rules = layer / "etc/udev/rules.d"
    rules.mkdir(parents=True, exist_ok=True)
    if rule is not None:
        (rules / "70-mscmouse.rules").write_bytes(rule)
    units = layer / "etc/systemd/system"
    units.mkdir(parents=True, exist_ok=True)
    (units / "msc-test.target").write_text(TEST_TARGET)
    (units / "msc-console.service").write_text(CONSOLE_SERVICE)
    if multi_user:
        (units / "msc-test.target.d").mkdir()
        (units / "msc-test.target.d/multi-user.conf").write_text(
            "[Unit]\nWants=multi-user.target\nAfter=multi-user.target\n")
        host_wants = pathlib.Path("/etc/systemd/system/multi-user.target.wants")
        hidden = sorted(p.name for p in host_wants.iterdir()) if host_wants.is_dir() else []
        for name in hidden + ["getty.target"]:
            os.symlink("/dev/null", units / name)
    # The host's own mounts are not the guest's.
    (layer / "etc/fstab").write_text("")
    helpers = layer / "usr/local/bin"
    helpers.mkdir(parents=True, exist_ok=True)
    shutil.copy(guest_image.HERE / "running.sh", helpers / "running")
    os.symlink("/bin/busybox", helpers / "usleep")
    return layer


def initramfs(kit, out_path):
    archive = guest_image.base_archive(kit, SYSTEMD_GUEST_MODULES)
    archive.write(out_path)
    return out_path


def systemd_guest(kit, build_dir, rule, workdir, log, adapter_at_boot=False, state=None,
                  shares=(), multi_user=False):
    """The guest, not yet started. state: a host folder that keeps the
    guest's /etc from one boot (systemd_guest.save_state) to the next;
    shares: more (tag, host path) pairs for the guest to mount."""
    layer = pathlib.Path(workdir) / "layer"
    if not layer.exists():
        build_layer(kit, build_dir, rule, layer, multi_user)
    image = pathlib.Path(workdir) / "initramfs"
    if not image.exists():
        initramfs(kit, image)
    extra = [("hoststate", state, "rw")] if state else []
    return Guest(kit, image, workdir, usb_adapter=True, adapter_at_boot=adapter_at_boot,
                 memory="1G",
                 shares=[("hostusr", "/usr"), ("hostetc", "/etc"), ("hostlayer", layer)] + extra
                 + list(shares),
                 append="msc.systemd systemd.unit=msc-test.target systemd.show_status=0 "
                        "systemd.log_target=kmsg", log=log)


def save_state(guest):
    """Keeps what the running guest wrote to /etc for its next boot: a
    reboot with the same disk, short of the disk."""
    guest.out("rm -rf /.state/etc && cp -a /.rw/etc /.state/etc && sync", timeout=60.0)
