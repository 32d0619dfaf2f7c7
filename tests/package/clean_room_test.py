#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the built Debian packages into a fresh minimal chroot of this
release, or of each release given with --release (debootstrap minbase, plus
the tools the checks run: packages built on Debian 12 must serve Debian 13
too, whose X server has the same input ABI), and checks what
a user meets there: the install resolves from the archive alone, the
programs start, the man pages render, a C host builds through pkg-config,
an enabled instance's links come and go with the package, and an upgrade to
the next build and a downgrade back are clean.

Every package in --dist is installed, so a new package of debian/control is
covered as soon as scripts/package.sh builds it; the X server module's
package, where there is one, must bring its module file and the X server
from the archive, and never another input driver.

A release other than this machine's is taken from the same mirror as this
machine's own. The minbase tree is made once per release and architecture and kept as a
tarball in ~/.cache/mscmouse/chroot (MSC_CHROOT_CACHE chooses another
folder); each run unpacks a fresh copy. Needs root (chroot, mount) and
debootstrap, which scripts/package.sh installs: without either it reports
itself skipped, or fails where fixtures are required.
"""

import contextlib
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import TestFailure, case, check, check_steps, main, missing_fixture  # noqa: E402
from packaged_man_pages import check_man_pages, man_pages_step  # noqa: E402

# What the checks themselves run inside the chroot; part of the cached tree.
TOOLS = ("systemd", "man-db", "gcc", "libc6-dev", "pkgconf", "binutils")
# Bump when the recipe of the cached tree changes, so that an old one is remade.
RECIPE = "1"
ENV = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
       "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive", "HOME": "/root"}
# Trees whose content changes with every apt run and are not the packages'.
SNAPSHOT_SKIP = ("proc", "sys", "dev", "run", "tmp", "var/lib/apt", "var/lib/dpkg",
                 "var/cache", "var/log", "src", "debs", "var/lib/systemd/deb-systemd-helper-masked")
UNIT_LINK = "etc/systemd/system/multi-user.target.wants/mscmouse@ttyS0.service"
XORG_MODULE_DIR = "/usr/lib/xorg/modules/input/"


def run(*args, cwd=None, env=None, timeout=900):
    result = subprocess.run(args, capture_output=True, text=True, cwd=cwd, env=env or ENV,
                            timeout=timeout, stdin=subprocess.DEVNULL)
    check(result.returncode == 0,
          f"{' '.join(args)} failed with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def release():
    """This machine's codename and architecture: the chroot's unless told."""
    with open("/etc/os-release") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    codename = fields.get("VERSION_CODENAME", "").strip('"')
    check(codename, "/etc/os-release names no VERSION_CODENAME")
    arch = run("dpkg", "--print-architecture").stdout.strip()
    return codename, arch


def archive_uri(codename):
    """The archive this machine's apt uses for its release CODENAME, for
    debootstrap and for another release's chroot."""
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*")):
        if not os.path.isfile(path):
            continue
        text = open(path).read()
        if path.endswith(".sources"):
            for stanza in text.split("\n\n"):
                fields = dict(re.findall(r"^(\w[\w-]*):\s*(.*)$", stanza, re.MULTILINE))
                if codename in fields.get("Suites", "").split() and \
                        "deb" in fields.get("Types", "").split():
                    return fields["URIs"].split()[0]
        elif path.endswith(".list"):
            match = re.search(rf"^deb\s+(?:\[[^]]*\]\s+)?(\S+)\s+{codename}\s", text, re.MULTILINE)
            if match:
                return match.group(1)
    raise TestFailure(f"no apt source for {codename} in /etc/apt: cannot debootstrap")


def cached_tree(cache, codename, arch, host):
    """The tarball of a minbase tree with the tools, made when missing."""
    os.makedirs(cache, exist_ok=True)
    tarball = os.path.join(cache, f"{codename}-{arch}-minbase-{RECIPE}.tar")
    if os.path.exists(tarball):
        print(f"clean_room: using the cached {tarball}")
        return tarball
    uri = archive_uri(host)
    with tempfile.TemporaryDirectory(dir=cache) as work:
        root = os.path.join(work, "root")
        print(f"clean_room: debootstrap --variant=minbase {codename} (once; kept in {cache})")
        run("debootstrap", "--variant=minbase", f"--arch={arch}", codename, root, uri,
            timeout=1800)
        with mounted(root, codename, host):
            apt_in(root, "install", "--no-install-recommends", *TOOLS)
            in_root(root, "apt-get", "clean")
        partial = tarball + ".partial"
        run("tar", "--numeric-owner", "-C", root, "-cf", partial, ".")
        os.rename(partial, tarball)
    return tarball


@contextlib.contextmanager
def mounted(root, codename, host):
    """proc, a private devpts for the demo's pseudo-terminal, the name
    service and apt sources: the host's own for its release, the host's
    mirror with CODENAME's suites for another, for the time of the block."""
    for name in ("etc/resolv.conf",):
        shutil.copy(f"/{name}", os.path.join(root, name))
    sources = os.path.join(root, "etc/apt/sources.list.d")
    os.makedirs(sources, exist_ok=True)
    if codename == host:
        for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.sources") + \
                glob.glob("/etc/apt/sources.list.d/*.list"):
            if os.path.isfile(path):
                target = os.path.join(root, path.lstrip("/"))
                shutil.copy(path, target)
    else:
        uri = archive_uri(host)
        with open(os.path.join(root, "etc/apt/sources.list"), "w") as f:
            f.write(f"deb {uri} {codename} main\ndeb {uri} {codename}-updates main\n")
    mounts = []
    try:
        for kind, where, options in (("proc", "proc", None),
                                     ("devpts", "dev/pts", "newinstance,ptmxmode=0666,mode=0620")):
            target = os.path.join(root, where)
            os.makedirs(target, exist_ok=True)
            run("mount", "-t", kind, *(["-o", options] if options else []), kind, target)
            mounts.append(target)
        ptmx = os.path.join(root, "dev/ptmx")
        if os.path.lexists(ptmx):
            os.unlink(ptmx)
        os.symlink("pts/ptmx", ptmx)
        yield
    finally:
        for target in reversed(mounts):
            subprocess.run(["umount", "-l", target], stdin=subprocess.DEVNULL)


def in_root(root, *args, cwd="/", env=None, timeout=900):
    return run("chroot", root, "sh", "-c", 'cd "$0" && exec "$@"', cwd, *args,
               env=env, timeout=timeout)


def apt_in(root, *args):
    return in_root(root, "apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q", *args)


def packages_in(root):
    out = in_root(root, "dpkg-query", "-W", "-f", "${Package} ${db:Status-Abbrev}\n").stdout
    return {line.split()[0] for line in out.splitlines() if line.split()[1:] == ["ii"]}


def snapshot(root):
    paths = set()
    skip = {os.path.join(root, s) for s in SNAPSHOT_SKIP}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        paths.update(os.path.relpath(os.path.join(folder, n), root) for n in dirs + files)
    return paths


def debs_of(folder):
    found = sorted(glob.glob(os.path.join(folder, "*.deb")))
    check(found, f"no .deb files in {folder}: run scripts/package.sh first")
    return found


def upstream_of(deb):
    version = run("dpkg-deb", "--field", deb, "Version").stdout.strip()
    return re.sub(r"^\d+:|-[^-]*$", "", version)


class CleanRoom:
    def __init__(self, root, source):
        self.root = root
        self.source = source

    def install(self, debs, *extra):
        folder = os.path.join(self.root, "debs")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for deb in debs:
            shutil.copy(deb, folder)
        names = [f"/debs/{os.path.basename(deb)}" for deb in debs]
        apt_in(self.root, "install", "--no-install-recommends", *extra, *names)

    def versions_say(self, version):
        for program in ("mscmouse", "mscmouse-sim"):
            out = in_root(self.root, program, "--version").stdout
            check(out == f"{program} {version}\n",
                  f"{program} --version in the chroot: expected {program} {version}, "
                  f"found {out!r}")

    def demo(self):
        out = in_root(self.root, "mscmouse", "--demo", "--output", "json").stdout
        events = [json.loads(line) for line in out.splitlines()]
        check(len(events) == 90, f"mscmouse --demo: expected the tour's 90 events, found "
                                 f"{len(events)}: {out[:300]!r}")

    def man_pages(self, packages):
        check_man_pages(lambda *a, env={}: in_root(self.root, *a, env=dict(ENV, **env)),
                        packages)

    def c_host(self):
        # The package's own autopkgtest, run as autopkgtest would: from the
        # source tree, against the installed -dev package.
        src = os.path.join(self.root, "src")
        shutil.rmtree(src, ignore_errors=True)
        for part in ("debian/tests/c-host", "tests/driver/c_host_test.c"):
            os.makedirs(os.path.dirname(os.path.join(src, part)), exist_ok=True)
            shutil.copy2(os.path.join(self.source, part), os.path.join(src, part))
        os.makedirs(os.path.join(self.root, "tmp/autopkgtest"), exist_ok=True)
        out = in_root(self.root, "debian/tests/c-host", cwd="/src",
                      env=dict(ENV, AUTOPKGTEST_TMP="/tmp/autopkgtest")).stdout
        check("c-host: ok" in out, f"debian/tests/c-host did not finish: {out}")

    def no_other_input_driver(self, ours):
        others = sorted(p for p in packages_in(self.root)
                        if p.startswith("xserver-xorg-input-") and p not in ours)
        check(not others, f"the install pulled in other X input drivers: {others}")

    def xorg_module(self, package):
        files = in_root(self.root, "dpkg-query", "-L", package).stdout.split()
        modules = [f for f in files if f.startswith(XORG_MODULE_DIR) and f.endswith(".so")]
        check(modules, f"{package} holds no module in {XORG_MODULE_DIR}: {files}")
        for module in modules:
            check(os.path.isfile(os.path.join(self.root, module.lstrip("/"))),
                  f"{package}'s {module} is not in place")
        check("xserver-xorg-core" in packages_in(self.root),
              f"{package} is installed without the X server (xserver-xorg-core)")

    def enable_instance(self):
        run("systemctl", f"--root={self.root}", "enable", "mscmouse@ttyS0.service")
        link = os.path.join(self.root, UNIT_LINK)
        check(os.path.islink(link), f"systemctl --root enable mscmouse@ttyS0 made no {UNIT_LINK}")
        target = os.readlink(link)
        check(re.fullmatch(r"(/usr)?/lib/systemd/system/mscmouse@\.service", target),
              f"{UNIT_LINK} points to {target}, not the packaged unit")

    def instance_enabled(self):
        return os.path.islink(os.path.join(self.root, UNIT_LINK))


@case
def installed_used_upgraded_downgraded_and_purged_in_a_clean_chroot(args):
    if os.geteuid() != 0:
        missing_fixture("needs root for chroot and mount")
    if not shutil.which("debootstrap"):
        missing_fixture("debootstrap is not installed (scripts/package.sh installs it)")

    debs, later = debs_of(args.dist), debs_of(args.next)
    host, arch = release()
    failures = []
    for codename in args.release or [host]:
        print(f"clean_room: the packages in a fresh {codename} chroot", flush=True)
        try:
            in_clean_room(args, debs, later, codename, host, arch)
        except TestFailure as failure:
            failures.append(f"{codename}: {failure}")
    check(not failures, "; ".join(failures))


def in_clean_room(args, debs, later, codename, host, arch):
    """Every step in a fresh CODENAME chroot; fails naming those that failed."""
    ours = {os.path.basename(deb).split("_")[0] for deb in debs}
    version, next_version = upstream_of(debs[0]), upstream_of(later[0])
    check(next_version != version, f"--next holds the same version {version}")
    cache = os.environ.get("MSC_CHROOT_CACHE",
                           os.path.expanduser("~/.cache/mscmouse/chroot"))
    tarball = cached_tree(cache, codename, arch, host)

    work = tempfile.mkdtemp(prefix="mscmouse-clean-room-", dir="/var/tmp")
    try:
        root = os.path.join(work, "root")
        os.makedirs(root)
        run("tar", "--numeric-owner", "-C", root, "-xf", tarball)
        room = CleanRoom(root, os.path.abspath(args.source))
        with mounted(root, codename, host):
            apt_in(root, "update", "-qq")
            before_files, before_packages = snapshot(root), packages_in(root)
            steps = [
                (f"install {' '.join(sorted(ours))} from the archive alone",
                 lambda: room.install(debs)),
                ("no other X input driver pulled in", lambda: room.no_other_input_driver(ours)),
                (f"mscmouse --version and mscmouse-sim --version say {version}",
                 lambda: room.versions_say(version)),
                ("mscmouse --demo", room.demo),
                (man_pages_step(ours), lambda: room.man_pages(ours)),
                ("debian/tests/c-host: a C host through pkg-config", room.c_host),
            ]
            steps += [(f"{p} brings its module and the X server", lambda p=p: room.xorg_module(p))
                      for p in sorted(ours) if p.startswith("xserver-xorg-input-")]
            steps += [
                ("systemctl --root enable mscmouse@ttyS0", room.enable_instance),
                (f"upgrade to {next_version}: --version says it, the instance stays enabled",
                 lambda: (room.install(later), room.versions_say(next_version),
                          check(room.instance_enabled(), "the upgrade disabled the instance"))),
                (f"downgrade back to {version}",
                 lambda: (room.install(debs, "--allow-downgrades"), room.versions_say(version),
                          check(room.instance_enabled(), "the downgrade disabled the instance"))),
            ]

            def purge_leaves_nothing():
                # What apt brought in for them goes too, so that the tree is
                # compared with itself before the install, path for path.
                apt_in(root, "purge", "--autoremove", *sorted(ours))
                # autoremove keeps what now meets another package's
                # Recommends (liblocale-gettext-perl for debconf, say).
                kept = sorted(packages_in(root) - before_packages)
                if kept:
                    print(f"note: purging what autoremove kept: {' '.join(kept)}")
                    apt_in(root, "purge", *kept)
                after = snapshot(root)
                brought = sorted(packages_in(root) - before_packages)
                check(not brought, f"purge left packages installed: {brought}")
                left = sorted(after - before_files)
                gone = sorted(before_files - after)
                check(not room.instance_enabled(), f"purge left {UNIT_LINK}")
                check(not left, f"purge left {len(left)} path(s) behind: {left[:40]}")
                check(not gone, f"install and purge removed {len(gone)} path(s): {gone[:40]}")

            # Whatever failed before, the purge runs and is checked.
            steps.append(("purge after enabling an instance leaves nothing behind",
                          purge_leaves_nothing))
            check_steps([(f"{codename}: {name}", step) for name, step in steps])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main([("--dist", {"required": True, "help": "folder with this build's .deb files"}),
                   ("--next", {"required": True, "help": "folder with the .deb files of a "
                                                         "later version, to upgrade to"}),
                   ("--release", {"action": "append",
                                  "help": "a Debian codename to install into (repeatable; "
                                          "default: this machine's)"}),
                   ("--source",
                    {"default": os.path.join(os.path.dirname(__file__), "..", "..")})]))
