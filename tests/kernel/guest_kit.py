# SPDX-License-Identifier: MIT
"""The guest's kernel and udev, fetched once into a cache, and the modules
the tests load with their dependencies.

Debian's kernel and udev are fetched with `apt-get download` and unpacked
into the cache, so the host's /boot and its systemd stay as they are. The
kernel's own serial-mouse driver is left out when unpacking: the guest tests
this project's driver and no other. Run as a script (`guest_kit.py --fetch`,
as scripts/test.sh does once before the tests) to fill the cache; the tests
only load it, and skip at once with the fetch's cause when it is missing.
"""

import argparse
import fcntl
import lzma
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

KERNEL_PACKAGE = "linux-image-amd64"

# Only what the tests need: the virtual mouse, its event node, the USB
# adapter (usbserial comes with ftdi_sio) and its host controller; and for
# the systemd guest also 9p for its /usr and an overlay over it. The 8250
# UART driver is built into Debian's kernel.
GUEST_MODULES = ["uinput", "evdev", "xhci_pci", "ftdi_sio"]
SYSTEMD_GUEST_MODULES = GUEST_MODULES + ["virtio_pci", "9pnet_virtio", "9p", "overlay"]
WANTED_MODULES = SYSTEMD_GUEST_MODULES

# Never unpacked, never opened: another implementation of what this project builds.
LEFT_OUT = "sermouse.ko*"
FETCH_FAILED = "fetch-failed"  # in the cache: the cause of the last failed fetch


class Unavailable(Exception):
    """QEMU, the kernel or udev cannot be had on this machine."""


def cache_dir():
    base = os.environ.get("MSC_KERNEL_CACHE")
    if base:
        return pathlib.Path(base)
    xdg = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    return pathlib.Path(xdg) / "mscmouse" / "kernel-guest"


def _cause(output):
    """The one line of a tool's output that says why it failed: apt's first
    error, else its first failed fetch (apt-get update only warns of those),
    else its last line that is not a notice or a warning."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for prefix in ("E: ", "W: Failed to fetch "):
        for line in lines:
            if line.startswith(prefix):
                return line[3:]
    plain = [line for line in lines if not line.startswith(("N: ", "W: "))]
    return (plain or lines or ["no output"])[-1]


def _lists_cause(update_log):
    """Why the package lists know no package: what the update before said
    went wrong, or that there was none."""
    if update_log is None:
        return "run apt-get update"
    said = pathlib.Path(update_log).read_text(errors="replace")
    if "Failed to fetch" in said or "E: " in said:
        return f"updating the package lists failed: {_cause(said)}"
    return "the package lists were updated but hold none"


def _run(argv, what, cwd=None):
    try:
        result = subprocess.run(argv, cwd=cwd, capture_output=True, text=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Unavailable(f"{what}: {error}")
    if result.returncode != 0:
        raise Unavailable(f"{what} failed: {_cause(result.stderr + result.stdout)}")
    return result.stdout


def _known(package, update_log):
    """Raises Unavailable, with the real cause, when apt knows no PACKAGE."""
    known = subprocess.run(["apt-cache", "show", package], capture_output=True,
                           stdin=subprocess.DEVNULL).returncode == 0
    if not known:
        raise Unavailable(f"apt-cache knows no {package}; {_lists_cause(update_log)}")


def _kernel_package(update_log):
    """The versioned image package that linux-image-amd64 points at."""
    _known(KERNEL_PACKAGE, update_log)
    out = _run(["apt-cache", "depends", KERNEL_PACKAGE], "looking up the kernel package")
    names = re.findall(r"Depends: (linux-image-\S+)", out)
    if not names:
        raise Unavailable(f"{KERNEL_PACKAGE} depends on no linux-image package")
    return names[0]


def _host_systemd_version():
    out = _run(["dpkg-query", "-W", "-f=${Version}", "systemd"], "reading the host's systemd")
    return out.strip()


def _fetch_unpacked(package, into):
    """apt-get download PACKAGE (a name, or name=version) and unpack it into INTO; returns the .deb's size."""
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)  # apt's sandbox user writes here when it can
        _run(["apt-get", "download", package], f"downloading {package}", cwd=tmp)
        debs = list(pathlib.Path(tmp).glob("*.deb"))
        if len(debs) != 1:
            raise Unavailable(f"downloading {package} gave {len(debs)} packages")
        staging = pathlib.Path(str(into) + ".partial")
        shutil.rmtree(staging, ignore_errors=True)
        staging.mkdir(parents=True)
        _run(["sh", "-c", 'dpkg-deb --fsys-tarfile "$1" | tar -x -C "$2" --wildcards '
              '--exclude="$3"', "unpack", str(debs[0]), str(staging), LEFT_OUT],
             f"unpacking {debs[0].name}")
        size = debs[0].stat().st_size
        staging.rename(into)
        return size


# Where a package keeps a file: Debian 12's packages write some under /lib
# and /bin, Debian 13's all under /usr.
LAYOUTS = ("usr/", "")


def unpacked(root, path):
    """ROOT/usr/PATH or ROOT/PATH, whichever the package holds; None if neither."""
    for prefix in LAYOUTS:
        candidate = pathlib.Path(root) / (prefix + path)
        if candidate.exists() or candidate.is_symlink():
            return candidate
    return None


class Kit:
    """Paths into the unpacked kernel and udev packages, in either layout.
    Raises Unavailable, saying what is missing, for a cache that holds no
    usable kernel."""

    def __init__(self, root, udev_dir):
        self.root = pathlib.Path(root)
        self.kernel_root = self.root / "kernel"
        self.udev_root = self.root / udev_dir
        modules = unpacked(self.kernel_root, "lib/modules")
        versions = sorted(path for path in modules.iterdir() if path.is_dir()) if modules else []
        if not versions:
            raise Unavailable(f"the unpacked kernel in {self.kernel_root} has no modules under "
                              "lib/modules or usr/lib/modules; remove that folder to fetch it again")
        self.version = versions[-1].name
        self.vmlinuz = self.kernel_root / "boot" / f"vmlinuz-{self.version}"
        if not self.vmlinuz.is_file():
            raise Unavailable(f"the unpacked kernel has modules for {self.version} but no "
                              f"{self.vmlinuz}; remove {self.kernel_root} to fetch it again")
        self.modules_dir = versions[-1]
        left_in = self.left_out_modules()
        if left_in:
            raise AssertionError(f"the guest kit holds {left_in[0]}, which it must leave out")

    def udev_file(self, path):
        """PATH (e.g. bin/udevadm, lib/udev/rules.d) in the unpacked udev."""
        found = unpacked(self.udev_root, path)
        if found is None:
            raise Unavailable(f"the unpacked udev in {self.udev_root} has no {path} or usr/{path}; "
                              "remove that folder to fetch it again")
        return found

    def left_out_modules(self):
        """Paths in the unpacked kernel that it must never hold (by name only)."""
        return sorted(str(path) for path in self.kernel_root.rglob(LEFT_OUT))

    def _module_files(self):
        """Each module's file by name; Debian 13 compresses them with xz."""
        index = {}
        for pattern in ("*.ko", "*.ko.xz"):
            for path in self.modules_dir.rglob(pattern):
                index[path.name.split(".ko")[0].replace("-", "_")] = path
        return index

    def builtin(self):
        """Names of the modules built into the kernel (modules.builtin): none to load."""
        listed = self.modules_dir / "modules.builtin"
        lines = listed.read_text().split() if listed.is_file() else []
        return {pathlib.Path(line).name.split(".ko")[0].replace("-", "_") for line in lines}

    @staticmethod
    def module_bytes(path):
        """A module file as the kernel loads it: uncompressed."""
        data = pathlib.Path(path).read_bytes()
        return lzma.decompress(data) if str(path).endswith(".xz") else data

    def loadable(self, names):
        """Of NAMES, those that are modules rather than built in."""
        builtin = self.builtin()
        return [name for name in names if name.replace("-", "_") not in builtin]

    def module_closure(self, names=WANTED_MODULES):
        """{guest path relative to modules_dir (always .ko): (kit file, its
        dependencies' guest paths in modules.dep order, each module's
        dependents before it)}; built-in modules are left out."""
        index = self._module_files()
        builtin = self.builtin()
        depends = {}

        def visit(name):
            name = name.replace("-", "_")
            if name in depends or name in builtin:
                return
            if name not in index:
                raise Unavailable(f"kernel {self.version} has no module {name}")
            info = self.module_bytes(index[name])
            match = re.search(rb"\0depends=([^\0]*)\0", info)
            direct = [d.replace("-", "_") for d in
                      (match.group(1).decode().split(",") if match else []) if d]
            depends[name] = [d for d in direct if d not in builtin]
            for dep in depends[name]:
                visit(dep)

        for name in names:
            visit(name)

        def load_order(name, seen, out):
            # Post-order: a module's dependencies before it.
            for dep in depends[name]:
                if dep not in seen:
                    seen.add(dep)
                    load_order(dep, seen, out)
                    out.append(dep)
            return out

        def rel(name):
            path = str(index[name].relative_to(self.modules_dir))
            return path[:-len(".xz")] if path.endswith(".xz") else path

        # modules.dep lists dependencies in reverse load order.
        return {rel(n): (index[n], [rel(d) for d in reversed(load_order(n, set(), []))])
                for n in depends}


def fetch(root=None, log=print, update_log=None):
    """Fills the cache when empty and returns its Kit; raises Unavailable,
    and leaves its cause in the cache for the tests that find no kit.
    UPDATE_LOG is apt-get update's output, when one ran just before."""
    root = pathlib.Path(root or cache_dir())
    root.mkdir(parents=True, exist_ok=True)
    # Fetches started together fetch once: the others wait for the first.
    with open(root / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            try:
                kit = _fetch_locked(root, log, update_log)
            except OSError as error:
                raise Unavailable(f"filling the guest kit in {root} failed: {error}")
        except Unavailable as error:
            (root / FETCH_FAILED).write_text(f"{error}\n")
            raise
        (root / FETCH_FAILED).unlink(missing_ok=True)
        return kit


def load(root=None):
    """The Kit already in the cache, without fetching; raises Unavailable
    saying why there is none (the last fetch's cause, when it failed)."""
    root = pathlib.Path(root or cache_dir())
    udev_dir = _udev_dir(_host_systemd_version())
    if (root / "kernel").is_dir() and (root / udev_dir).is_dir():
        try:
            return Kit(root, udev_dir)
        except OSError as error:
            raise Unavailable(f"reading the guest kit in {root} failed: {error}")
    failed = root / FETCH_FAILED
    cause = failed.read_text().strip() if failed.is_file() else "it was never fetched"
    raise Unavailable(f"no guest kit in {root} ({cause}); "
                      "scripts/install-kernel-test-deps.sh fetches it from Debian's archive")


def _udev_dir(systemd_version):
    return "udev-" + re.sub(r"[^\w.+-]", "_", systemd_version)


def _fetch_locked(root, log, update_log):
    downloaded = 0
    if not (root / "kernel").is_dir():
        package = _kernel_package(update_log)
        log(f"guest kit: downloading {package} into {root}")
        downloaded += _fetch_unpacked(package, root / "kernel")
    # A cache unpacked before the module was left out: removed by name, unread.
    for path in (root / "kernel").rglob(LEFT_OUT):
        path.unlink()
        log(f"guest kit: removed {path}, which the kit leaves out")
    # One udev for each systemd the host has had: the guest borrows the
    # host's libsystemd-shared, which udev needs of its own version.
    version = _host_systemd_version()
    udev_dir = _udev_dir(version)
    if not (root / udev_dir).is_dir():
        downloaded += _fetch_udev(version, root / udev_dir, log, update_log)
    if downloaded:
        log(f"guest kit: {downloaded / 1e6:.1f} MB downloaded")
    return Kit(root, udev_dir)


def _fetch_udev(version, into, log, update_log):
    """udev of the host's systemd version or, once the archive no longer has
    that one, its newest udev with the libsystemd-shared it was built with."""
    log(f"guest kit: downloading udev={version} into {into.parent}")
    try:
        return _fetch_unpacked(f"udev={version}", into)
    except Unavailable as error:
        log(f"guest kit: {error}")
    _known("udev", update_log)
    policy = _run(["apt-cache", "policy", "udev"], "looking up udev")
    match = re.search(r"Candidate: (\S+)", policy)
    if not match or match.group(1) == "(none)":
        raise Unavailable(f"the archive offers no udev to install; {_lists_cause(update_log)}")
    newest = match.group(1)
    log(f"guest kit: taking udev={newest} with libsystemd-shared={newest}")
    size = _fetch_unpacked(f"udev={newest}", into)
    shared = pathlib.Path(str(into) + ".shared")
    shutil.rmtree(shared, ignore_errors=True)
    size += _fetch_unpacked(f"libsystemd-shared={newest}", shared)
    for library in shared.rglob("libsystemd-shared-*.so"):
        target = into / library.relative_to(shared)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(library, target)
    shutil.rmtree(shared)
    return size


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fetch", action="store_true", help="fill the cache now")
    parser.add_argument("--update-log", help="apt-get update's output, when one ran just before")
    args = parser.parse_args()
    if args.fetch:
        try:
            kit = fetch(update_log=args.update_log)
        except Unavailable as error:
            print(f"guest kit: {error}", file=sys.stderr)
            return 1
        print(f"guest kit: kernel {kit.version} and udev ready in {kit.root}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
