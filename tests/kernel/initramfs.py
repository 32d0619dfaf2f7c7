# SPDX-License-Identifier: MIT
"""A small initramfs for the test guest: busybox, the given programs with the
libraries ldd finds for them, the kernel modules the tests need with their
modules.dep, and an /init.

Files keep their host paths, so each program finds its libraries where ldd
found them (build-tree run paths included). The cpio is written here in the
kernel's "newc" format.
"""

import os
import pathlib
import re
import stat
import subprocess

# Debian's merged /usr: the guest gets the same symlinks, files go under usr/.
MERGED = {"bin": "usr/bin", "sbin": "usr/sbin", "lib": "usr/lib", "lib64": "usr/lib64"}


class Archive:
    """Entries by guest path; directories are added as files need them."""

    def __init__(self):
        self.entries = {}  # path -> (mode, bytes)
        for link, target in MERGED.items():
            self.symlink(link, target)

    def _parents(self, path):
        parent = os.path.dirname(path)
        if parent and parent not in self.entries:
            self._parents(parent)
            self.entries[parent] = (stat.S_IFDIR | 0o755, b"")

    @staticmethod
    def _unmerged(path):
        path = path.lstrip("/")
        head, _, rest = path.partition("/")
        if head in MERGED and rest:
            return MERGED[head] + "/" + rest
        return path

    def directory(self, path, mode=0o755):
        path = self._unmerged(path)
        self._parents(path)
        self.entries[path] = (stat.S_IFDIR | mode, b"")

    def file(self, path, data, mode=0o644):
        path = self._unmerged(path)
        self._parents(path)
        self.entries[path] = (stat.S_IFREG | mode, data)

    def symlink(self, path, target):
        path = self._unmerged(path)
        self._parents(path)
        self.entries[path] = (stat.S_IFLNK | 0o777, target.encode())

    def host_file(self, host_path, guest_path=None):
        """Copies a host file; a symlink stays a symlink and its target comes too."""
        host_path = str(host_path)
        guest_path = guest_path or host_path
        if os.path.islink(host_path):
            target = os.readlink(host_path)
            self.symlink(guest_path, target)
            resolved = os.path.join(os.path.dirname(host_path), target)
            guest_resolved = os.path.join(os.path.dirname(guest_path), target)
            self.host_file(os.path.normpath(resolved), os.path.normpath(guest_resolved))
            return
        mode = os.stat(host_path).st_mode & 0o7777
        self.file(guest_path, pathlib.Path(host_path).read_bytes(), mode)

    def host_tree(self, host_dir, guest_dir):
        for dirpath, _, filenames in os.walk(host_dir):
            for name in filenames:
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, host_dir)
                self.host_file(path, os.path.join(guest_dir, rel))

    def program(self, host_path, guest_path=None):
        """A program and every library ldd resolves for it, at their host paths."""
        self.host_file(host_path, guest_path)
        for library in shared_libraries(host_path):
            self.host_file(library)

    def write(self, out_path):
        with open(out_path, "wb") as out:
            for inode, (path, (mode, data)) in enumerate(sorted(self.entries.items()), 1):
                _write_entry(out, path, mode, data, inode)
            _write_entry(out, "TRAILER!!!", 0, b"", 0)


def shared_libraries(program):
    result = subprocess.run(["ldd", str(program)], capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise RuntimeError(f"ldd {program} failed: {result.stderr.strip()}")
    libraries = []
    for line in result.stdout.splitlines():
        if "not found" in line:
            raise RuntimeError(f"ldd {program}: {line.strip()}")
        match = re.search(r"(/\S+) \(0x", line)
        if match:
            libraries.append(match.group(1))
    return libraries


def _write_entry(out, name, mode, data, inode):
    encoded = name.encode() + b"\0"
    fields = [inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0]
    header = b"070701" + b"".join(b"%08x" % f for f in fields)
    out.write(header + encoded)
    out.write(b"\0" * (-(len(header) + len(encoded)) % 4))
    out.write(data)
    out.write(b"\0" * (-len(data) % 4))


def add_modules(archive, kit):
    """The modules the tests load, and a modules.dep for exactly those."""
    closure = kit.module_closure()
    guest_dir = f"/lib/modules/{kit.version}"
    lines = []
    for module, (path, depends) in sorted(closure.items()):
        archive.file(f"{guest_dir}/{module}", kit.module_bytes(path))
        lines.append(f"{module}: {' '.join(depends)}".rstrip() + "\n")
    archive.file(f"{guest_dir}/modules.dep", "".join(lines).encode())
