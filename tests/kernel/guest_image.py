# SPDX-License-Identifier: MIT
"""The test guest's initramfs: what goes in, built once per test run."""

import pathlib

from initramfs import Archive, add_modules, shared_libraries
from guest_kit import GUEST_MODULES, Unavailable

HERE = pathlib.Path(__file__).resolve().parent

# Tools that read back what the kernel and udev see; none of them is ours.
HOST_TOOLS = ["/usr/bin/evtest", "/usr/bin/stty", "/usr/bin/libinput",
              "/usr/libexec/libinput/libinput-list-devices",
              "/usr/libexec/libinput/libinput-debug-events"]
GUEST_USER = "tester"  # another user in the serial lines' group

HOST_TOOL_PACKAGES = [("/bin/busybox", "busybox-static"), ("/usr/bin/evtest", "evtest"),
                      ("/usr/bin/libinput", "libinput-tools")]


def need(path, package):
    if not pathlib.Path(path).exists():
        raise Unavailable(f"{path} is missing (Debian package {package})")


def base_archive(kit, modules):
    """What every guest's initramfs holds: busybox, the /init, the modules
    the tests need and the list of those to load, the mount points.
    Raises Unavailable when the host lacks a tool that the guests run."""
    for path, package in HOST_TOOL_PACKAGES:
        need(path, package)
    archive = Archive()
    archive.host_file("/bin/busybox", "/bin/busybox")
    archive.host_file(HERE / "guest_init.sh", "/init")
    add_modules(archive, kit)
    # Built-in ones (virtio_pci in Debian 13's kernel) need no modprobe.
    archive.file("/etc/guest-modules", ("\n".join(kit.loadable(modules)) + "\n").encode())
    for mount_point in ("/proc", "/sys", "/dev", "/run"):
        archive.directory(mount_point)
    archive.directory("/tmp", 0o1777)
    return archive


def busybox_guest(kit, programs, out_path, extra_files=()):
    """An initramfs with busybox as /init's shell, PROGRAMS (host paths of
    the built mscmouse and its kin), the read-back tools and udev.
    EXTRA_FILES are (guest path, bytes) pairs, such as a udev rule."""
    archive = base_archive(kit, GUEST_MODULES)
    for program in programs:
        archive.program(program)
    for tool in HOST_TOOLS:
        archive.program(tool)
    archive.host_tree("/usr/share/libinput", "/usr/share/libinput")
    _add_udev(archive, kit)
    for guest_path, data in extra_files:
        archive.file(guest_path, data)
    archive.file("/etc/passwd", f"root:x:0:0::/root:/bin/sh\n"
                 f"{GUEST_USER}:x:1000:20::/tmp:/bin/sh\n".encode())
    archive.file("/etc/group", f"root:x:0:\ndialout:x:20:{GUEST_USER}\ninput:x:101:\n".encode())
    archive.host_file(HERE / "running.sh", "/usr/local/bin/running")
    archive.directory("/root", 0o700)
    archive.write(out_path)
    return out_path


def as_guest_user(guest, program, arguments):
    """The guest command that runs PROGRAM as GUEST_USER: from a copy in
    /tmp, since the checkout (and so the program at its host path) may be
    under /root, which only root may enter. The copy takes along the
    libraries that ldd finds outside the system's folders (the build tree's)."""
    copy = f"/tmp/for-{GUEST_USER}"
    own = [lib for lib in shared_libraries(program) if not lib.startswith(("/usr/", "/lib"))]
    guest.out(f"mkdir -p {copy} && cp {program} {' '.join(own)} {copy}/ && chmod -R a+rX {copy}")
    name = pathlib.Path(program).name
    return f"su -s /bin/sh {GUEST_USER} -c 'LD_LIBRARY_PATH={copy} {copy}/{name} {arguments}'"


def _add_udev(archive, kit):
    udev = kit.udev_root
    # systemd-udevd is udevadm under another name, as the package links it.
    archive.program(kit.udev_file("bin/udevadm"), "/bin/udevadm")
    # A udev newer than the host's systemd brings its own libsystemd-shared,
    # in place of the host's that ldd found.
    private = udev / "usr/lib/x86_64-linux-gnu/systemd"
    if private.is_dir():
        archive.host_tree(private, "/usr/lib/x86_64-linux-gnu/systemd")
    archive.symlink("/lib/systemd/systemd-udevd", "/bin/udevadm")
    archive.host_tree(kit.udev_file("lib/udev/rules.d"), "/lib/udev/rules.d")
    archive.host_tree(udev / "etc/udev", "/etc/udev")
    # The seat rules (uaccess) come with the host's systemd.
    for rules in pathlib.Path("/usr/lib/udev/rules.d").glob("*.rules"):
        archive.host_file(rules, f"/lib/udev/rules.d/{rules.name}")
