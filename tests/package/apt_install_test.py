#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the built Debian packages on this machine with apt-get, uses them
as a person and a host developer would, purges them and checks that nothing
they brought is left behind.

It runs from a fresh temporary folder that holds only the .deb files
(and the C host's source), with the environment of a login shell: nothing
of the build tree is on any path. Needs root; meant for CI, whose machine is
thrown away afterwards, and for a developer who wants to see the packages
work (they are purged at the end either way).
"""

import fcntl
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import TestFailure, case, check, check_steps, main, wait_until  # noqa: E402
from packaged_man_pages import check_man_pages, man_pages_step  # noqa: E402

PACKAGES = ("libmscdriver0", "libmscdriver-dev", "mscmouse", "xserver-xorg-input-mscmouse")
# What the checks themselves run, and the packages that bring each.
TOOLS = {"man": "man-db", "pkg-config": "pkgconf", "cc": "gcc", "objdump": "binutils",
         "systemd-analyze": "systemd", "xinput": "xinput"}
# Files the checks need that are no program: the X server's dummy video
# driver, which the X input module's check starts Xorg with.
TOOL_FILES = {"/usr/lib/xorg/modules/drivers/dummy_drv.so": "xserver-xorg-video-dummy"}
# Trees where a package puts files; apt's and dpkg's own state and the caches
# change with every install and are checked through dpkg instead.
SNAPSHOT_ROOTS = ("/usr", "/etc", "/var/lib", "/opt")
SNAPSHOT_SKIP = ("/var/lib/apt", "/var/lib/dpkg")
# Where each package puts what the issue of the packages promised; {ma} is
# the multiarch directory, {version} the upstream version.
PACKAGE_FILES = {
    "libmscdriver0": ("/usr/lib/{ma}/libmscdriver.so.0",
                      "/usr/lib/{ma}/libmscdriver.so.{version}"),
    "libmscdriver-dev": ("/usr/include/mscdriver/mscdriver.h",
                         "/usr/include/mscdriver/msc_host.h",
                         "/usr/include/mscdriver/msc_byte_ring.h",
                         "/usr/include/mscdriver/msc_packet.h",
                         "/usr/include/mscdriver/msc_pointer_event.h",
                         "/usr/lib/{ma}/libmscdriver.so", "/usr/lib/{ma}/pkgconfig/mscdriver.pc",
                         "/usr/share/man/man3/libmscdriver.3.gz",
                         "/usr/share/man/man3/mscConfig.3.gz"),
    "mscmouse": ("/usr/bin/mscmouse", "/usr/bin/mscmouse-sim",
                 "/usr/share/man/man1/mscmouse.1.gz", "/usr/share/man/man1/mscmouse-sim.1.gz",
                 "/usr/lib/systemd/system/mscmouse@.service",
                 "/usr/share/doc/mscmouse/examples/70-mscmouse.rules"),
    "xserver-xorg-input-mscmouse": (
        "/usr/lib/xorg/modules/input/mscmouse_drv.so", "/usr/share/man/man4/mscmouse.4.gz",
        "/usr/share/doc/xserver-xorg-input-mscmouse/examples/50-mscmouse.conf"),
}
# Held for the whole run: the packages are the machine's, and a second run
# (another checkout's CI on the same machine) would install and purge them
# under this one.
LOCK = "/run/lock/mscmouse-install-test.lock"
CLEAN_ENV = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
             "LANG": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive"}


HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args, cwd=None, env=None):
    result = subprocess.run(args, capture_output=True, text=True, cwd=cwd,
                            env=env or CLEAN_ENV, timeout=600, stdin=subprocess.DEVNULL)
    check(result.returncode == 0,
          f"{' '.join(args)} failed with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def apt_get(*args, cwd=None):
    return run("apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q", *args, cwd=cwd)


def installed_packages():
    out = run("dpkg-query", "-W", "-f", "${Package}:${Architecture} ${db:Status-Abbrev}\n").stdout
    return {line.split()[0] for line in out.splitlines() if line.split()[1:] == ["ii"]}


def status_of(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", package],
                            capture_output=True, text=True, env=CLEAN_ENV)
    return result.stdout.strip() if result.returncode == 0 else "not known to dpkg"


def snapshot():
    paths = set()
    for root in SNAPSHOT_ROOTS:
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if os.path.join(folder, d) not in SNAPSHOT_SKIP]
            paths.update(os.path.join(folder, name) for name in dirs + files)
    return paths


def install_missing_tools():
    missing = sorted({package for tool, package in TOOLS.items() if not shutil.which(tool)} |
                     {package for path, package in TOOL_FILES.items() if not os.path.exists(path)})
    if missing:
        print(f"apt_install_test: installing what the checks run: {' '.join(missing)}")
        apt_get("install", "--no-install-recommends", *missing)


def deb_field(deb, field):
    return run("dpkg-deb", "--field", deb, field).stdout.strip()


def check_programs(version, work):
    for program in ("mscmouse", "mscmouse-sim"):
        path = shutil.which(program, path=CLEAN_ENV["PATH"])
        check(path == f"/usr/bin/{program}", f"expected /usr/bin/{program} on PATH, found {path}")
        out = run(program, "--version", cwd=work).stdout
        check(out == f"{program} {version}\n",
              f"{program} --version: expected {program + ' ' + version!r}, found {out!r}")


def check_demo(work):
    # The whole installed path at once: simulator, pty, serial code, driver.
    out = run("mscmouse", "--demo", "--output", "json", cwd=work).stdout
    events = [json.loads(line) for line in out.splitlines()]
    check(len(events) == 90 and all(list(e) == ["t", "dx", "dy", "buttons"] for e in events),
          f"mscmouse --demo --output json: expected the tour's 90 events, found "
          f"{len(events)}: {out[:300]!r}")


def check_xorg_module(work):
    # The installed module, found by the server itself, from the shipped
    # example with only its Device changed; xinput reads the button back.
    sys.path.insert(0, os.path.join(HERE, "..", "xorg"))
    import pty_fixture
    import xorg_fixture
    with open("/usr/share/doc/xserver-xorg-input-mscmouse/examples/50-mscmouse.conf") as shipped:
        snippet = shipped.read()
    name = "Mouse Systems serial mouse"
    xkb = set(os.listdir("/var/lib/xkb")) if os.path.isdir("/var/lib/xkb") else set()
    mouse = xorg_fixture.LinkedPty(os.path.join(work, "ttyS0"))
    mouse.plug()
    server = xorg_fixture.XorgServer("/usr/lib/xorg/modules", {}, work,
                                     [snippet.replace('"/dev/ttyS0"', f'"{mouse.link}"')])
    try:
        loaded = server.wait_log("Loading /usr/lib/xorg/modules/input/mscmouse_drv.so")
        server.wait_log(f"{name}: reading {mouse.link} at 1200 baud")
        mouse.write(pty_fixture.encode_packet(0, 0, pty_fixture.LEFT))
        wait_until(lambda: "button[1]=down" in server.client("xinput", "query-state", name),
                   what="xinput to show button 1 down")
        print(f"  {loaded[0].strip()}")
    except TestFailure as failure:
        raise TestFailure(f"{failure}\n{server.report()}")
    finally:
        server.stop()
        mouse.unplug()
        # The server compiles its keymap into /var/lib/xkb; those are the
        # check's, not the package's, and must not count as left behind.
        if os.path.isdir("/var/lib/xkb"):
            for made in set(os.listdir("/var/lib/xkb")) - xkb:
                os.remove(os.path.join("/var/lib/xkb", made))


def check_xorg_relations():
    # The module is built for one input ABI of the server: the package must
    # say which, as the installed server names it, and count as an input
    # driver for whatever asks for one.
    fields = run("dpkg-query", "-W", "-f", "${Depends}\n${Provides}",
                 "xserver-xorg-input-mscmouse").stdout.split("\n")
    depends, provides = ({name.split()[0] for name in field.split(",") if name.strip()}
                         for field in fields)
    check("xorg-driver-input" in provides,
          f"xserver-xorg-input-mscmouse does not provide xorg-driver-input: {fields[1]!r}")
    served = run("dpkg-query", "-W", "-f", "${Provides}", "xserver-xorg-core").stdout
    abi = re.findall(r"xorg-input-abi-[\d.]+", served)
    check(len(abi) == 1, f"xserver-xorg-core provides no single input ABI: {served!r}")
    check(abi[0] in depends, f"xserver-xorg-input-mscmouse does not depend on {abi[0]}, the "
          f"installed server's input ABI: Depends {fields[0]!r}")
    # --diagnose, which says why a mouse does nothing, lives in mscmouse.
    suggests = run("dpkg-query", "-W", "-f", "${Suggests}", "xserver-xorg-input-mscmouse").stdout
    check("mscmouse" in {name.split()[0] for name in suggests.split(",") if name.strip()},
          f"xserver-xorg-input-mscmouse does not suggest mscmouse: Suggests {suggests!r}")


def check_readme_links():
    # The installed README points at the documents in docs/; dh_compress may
    # have gzipped either end, as it does every longer text in /usr/share/doc.
    docs = "/usr/share/doc/mscmouse"
    readme = next((os.path.join(docs, name) for name in ("README.md", "README.md.gz")
                   if os.path.exists(os.path.join(docs, name))), None)
    check(readme is not None, f"mscmouse installs no README.md in {docs}")
    opener = gzip.open if readme.endswith(".gz") else open
    with opener(readme, "rt", encoding="utf-8") as text:
        targets = re.findall(r"\]\(([^)#]+)\)", text.read())
    # bench/ and the style guide are the source tree's, and the README says so.
    local = [t for t in targets if t.startswith("docs/")]
    check(local, f"{readme} links to nothing in docs/")
    dead = [t for t in local if not any(os.path.exists(os.path.join(docs, t) + ending)
                                        for ending in ("", ".gz"))]
    check(not dead, f"{readme} links to documents the package does not install: {dead}")


def check_package_files(version, multiarch):
    for package, expected in PACKAGE_FILES.items():
        files = run("dpkg-query", "-L", package).stdout.split()
        for path in expected:
            path = path.format(ma=multiarch, version=version)
            check(path in files and os.path.lexists(path),
                  f"{package}: expected it to install {path}; it holds {files}")
        outside = [path for path in files
                   if path not in ("/.", "/usr") and not path.startswith("/usr/")]
        check(not outside, f"{package} installs outside /usr: {outside}")


def check_library(version, multiarch):
    library = f"/usr/lib/{multiarch}/libmscdriver.so.0"
    dynamic = run("objdump", "-p", library).stdout
    check(re.search(r"^\s*SONAME\s+libmscdriver\.so\.0$", dynamic, re.MULTILINE),
          f"{library} has no SONAME libmscdriver.so.0:\n{dynamic}")
    symbols = run("dpkg-query", "--control-show", "libmscdriver0", "symbols").stdout
    check(" mscConfig@MSCDRIVER_0 " in symbols,
          f"libmscdriver0's symbols file lacks mscConfig:\n{symbols}")
    modversion = run("pkg-config", "--modversion", "mscdriver").stdout.strip()
    check(modversion == version,
          f"pkg-config --modversion mscdriver: expected {version}, found {modversion}")


def check_c_host(c_host, work):
    source = os.path.join(work, "host.c")
    shutil.copy(c_host, source)
    cflags = run("pkg-config", "--cflags", "mscdriver").stdout.strip()
    check(cflags == "-I/usr/include/mscdriver",
          f"pkg-config --cflags mscdriver: expected -I/usr/include/mscdriver, found {cflags!r}")
    flags = run("pkg-config", "--cflags", "--libs", "mscdriver").stdout.split()
    run("cc", "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", source, *flags,
        "-o", os.path.join(work, "host"), cwd=work)
    bound = run("objdump", "-T", os.path.join(work, "host")).stdout
    check(re.search(r"\(MSCDRIVER_0\)\s+mscConfig$", bound, re.MULTILINE),
          f"the host does not bind mscConfig@MSCDRIVER_0:\n{bound}")
    print(run(os.path.join(work, "host"), cwd=work).stdout, end="")


def check_unit(work):
    # systemd loads a template through an instance, from its own unit path.
    result = run("systemd-analyze", "verify", "--man=no", "mscmouse@ttyS0.service", cwd=work)
    check(not (result.stdout + result.stderr).strip(),
          f"systemd-analyze verify mscmouse@ttyS0.service: {result.stdout}{result.stderr}")
    shown = run("systemd-analyze", "cat-config", "systemd/system/mscmouse@.service").stdout
    check("ExecStart=/usr/bin/mscmouse --output uinput --reconnect /dev/%I" in shown,
          f"systemd does not see the packaged unit:\n{shown}")
    # uinput comes with the unit, through systemd's own template.
    for line in ("Wants=modprobe@uinput.service", "After=modprobe@uinput.service"):
        check(f"\n{line}\n" in shown, f"the packaged unit lacks {line}:\n{shown}")


def check_purge_leaves_nothing(before_files, before_packages, after_install_packages):
    apt_get("purge", *PACKAGES)
    for package in PACKAGES:
        status = status_of(package)
        check(status in ("not known to dpkg", "un"),
              f"after apt-get purge, dpkg still knows {package}: {status!r}")
    after = snapshot()
    # Dependencies apt brought in stay, as apt-get purge leaves them; their
    # files are theirs, not ours.
    brought = sorted(p for p in after_install_packages - before_packages
                     if p.split(":")[0] not in PACKAGES)
    theirs = set()
    for package in brought:
        theirs.update(run("dpkg-query", "-L", package).stdout.split())
    left = sorted(after - before_files - theirs)
    gone = sorted(before_files - after)
    check(not left, f"apt-get purge left {len(left)} path(s) behind: {left[:40]}")
    check(not gone, f"install and purge removed {len(gone)} path(s) that were there: {gone[:40]}")
    if brought:
        print(f"note: apt brought in and left installed: {' '.join(brought)}")


@case
def packages_installed_used_and_purged_on_this_machine(args):
    check(os.geteuid() == 0, "apt_install_test installs packages with apt-get: run it as root")
    lock = open(LOCK, "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"apt_install_test: another run holds {LOCK}; waiting for it to end", flush=True)
        fcntl.flock(lock, fcntl.LOCK_EX)
    already = [p for p in PACKAGES if status_of(p) not in ("not known to dpkg", "un")]
    check(not already, f"{' '.join(already)} already installed; purge them first "
                       f"(apt-get purge {' '.join(PACKAGES)}) so that the test sees what they "
                       f"leave")
    install_missing_tools()
    multiarch = run("cc", "-print-multiarch").stdout.strip()

    work = tempfile.mkdtemp(prefix="mscmouse-install-")
    try:
        # apt reads local packages as its unprivileged user.
        os.chmod(work, 0o755)
        debs = []
        for package in PACKAGES:
            found = glob.glob(os.path.join(args.dist, f"{package}_*.deb"))
            check(len(found) == 1, f"expected one {package}_*.deb in {args.dist}, found {found}")
            debs.append(shutil.copy(found[0], work))
        # The programs and the pc file carry the upstream version: no epoch, no
        # Debian revision.
        version = re.sub(r"^\d+:|-[^-]*$", "", deb_field(debs[-1], "Version"))
        c_host = os.path.abspath(args.c_host)

        before_packages = installed_packages()
        before_files = snapshot()
        install_failure = None
        try:
            apt_get("install", "--no-install-recommends",
                    *[f"./{os.path.basename(deb)}" for deb in debs], cwd=work)
        except TestFailure as failure:
            print(f"FAIL apt-get install: {failure}", flush=True)
            install_failure = failure
        after_install_packages = installed_packages()
        steps = [] if install_failure else [
            ("each package's files in their places",
             lambda: check_package_files(version, multiarch)),
            ("mscmouse --version and mscmouse-sim --version",
             lambda: check_programs(version, work)),
            ("mscmouse --demo", lambda: check_demo(work)),
            ("the installed README's links into docs/ reach what they name", check_readme_links),
            (man_pages_step(PACKAGES),
             lambda: check_man_pages(
                 lambda *a, env={}: run(*a, cwd=work, env=dict(CLEAN_ENV, **env)), PACKAGES)),
            ("xserver-xorg-input-mscmouse: Provides xorg-driver-input, Depends on "
             "the server's input ABI, Suggests mscmouse", check_xorg_relations),
            ("Xorg loads the installed mscmouse_drv.so from the shipped example",
             lambda: check_xorg_module(work)),
            ("library: SONAME, symbols file, pkg-config --modversion",
             lambda: check_library(version, multiarch)),
            ("C host built with pkg-config alone", lambda: check_c_host(c_host, work)),
            ("systemd knows the unit, which pulls in modprobe@uinput", lambda: check_unit(work))]
        # Whatever failed before, the purge runs and is checked.
        steps.append(("apt-get purge leaves nothing behind",
                      lambda: check_purge_leaves_nothing(before_files, before_packages,
                                                         after_install_packages)))
        check_steps(steps)
        check(install_failure is None, f"apt-get install: {install_failure}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main([("--dist", {"required": True, "help": "folder with the built .deb files"}),
                   ("--c-host", {"required": True, "help": "C source of a small host"})]))
