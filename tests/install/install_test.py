#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs mscmouse into a temporary staging tree and uses it as a system would.

Checks that every installed piece is where a Linux system looks for it, that
the installed programs start without help from the environment, then builds
a small C host against the installed library with nothing but
`pkg-config --cflags --libs mscdriver`, and runs it.

The install goes through DESTDIR into the build's own prefix, as a package
is staged, so that directories configured as absolute paths (a packager's
unit directory, say) land in the temporary tree too.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile


PROGRAMS = ("mscmouse", "mscmouse-sim")
MAN_PAGES = tuple(f"share/man/man1/{program}.1" for program in PROGRAMS)


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def run(*args, env=None):
    result = subprocess.run(args, capture_output=True, text=True, env=env, timeout=300,
                            stdin=subprocess.DEVNULL)
    check(result.returncode == 0,
          f"{' '.join(args)} failed with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def installed(base, pattern):
    found = glob.glob(os.path.join(base, pattern), recursive=True)
    check(len(found) == 1, f"expected one installed {pattern} in {base}, found {found}")
    return found[0]


def check_files(root, tree, prefix):
    for pattern in ("bin/mscmouse", "bin/mscmouse-sim"):
        path = installed(tree, pattern)
        check(os.access(path, os.X_OK), f"{path} is not executable")
    installed(root, "**/libmscdriver.so")
    for header in ("mscdriver.h", "msc_byte_ring.h", "msc_packet.h", "msc_pointer_event.h",
                   "msc_host.h"):
        installed(tree, f"include/mscdriver/{header}")
    for page in MAN_PAGES:
        installed(tree, page)
    # These three may be configured to absolute places outside the prefix.
    installed(root, "**/examples/70-mscmouse.rules")
    modules = open(installed(root, "**/modules-load.d/mscmouse.conf")).read().split("\n")
    check("uinput" in modules, f"mscmouse.conf does not load uinput: {modules}")

    unit = open(installed(root, "**/mscmouse@.service")).read()
    exec_start = prefix + "/bin/mscmouse --output uinput --reconnect /dev/%I"
    check(f"ExecStart={exec_start}\n" in unit,
          f"the unit does not run the installed program as ExecStart={exec_start}:\n{unit}")


def check_xorg_module(root, tree, input_dir):
    """The X input module where the server loads it (absolute: the server's
    own module folder), its man page and its example."""
    module = root + input_dir + "/mscmouse_drv.so"
    check(os.path.isfile(module), f"mscmouse_drv.so is not installed as {module}")
    installed(tree, "share/man/man4/mscmouse.4")
    installed(root, "**/examples/50-mscmouse.conf")


def check_programs_start(tree, version):
    # As a service or a user's shell would run them: no LD_LIBRARY_PATH.
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    for program in PROGRAMS:
        path = os.path.join(tree, "bin", program)
        result = subprocess.run([path, "--help"], capture_output=True, text=True, env=env,
                                timeout=60, stdin=subprocess.DEVNULL)
        check(result.returncode == 0 and "--baud" in result.stdout,
              f"installed {program} does not start: exit {result.returncode}: {result.stderr}")
        result = subprocess.run([path, "--version"], capture_output=True, text=True, env=env,
                                timeout=60, stdin=subprocess.DEVNULL)
        expected = f"{program} {version}\n"
        check(result.returncode == 0 and result.stdout == expected,
              f"installed {program} --version: expected exit 0 and {expected!r}, "
              f"found exit {result.returncode} and {result.stdout!r} {result.stderr!r}")


def check_man_page(tree, pages):
    groff = shutil.which("groff")
    if groff is None:
        # scripts/install-deps.sh installs it, so CI must have it.
        check(os.environ.get("CI") != "true", "groff is not installed (package groff-base)")
        print("note: groff not installed; the man page was not rendered")
        return
    for page in pages:
        path = installed(tree, page)
        result = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", path],
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == 0 and not result.stderr,
              f"groff warns about {path}: {result.stderr}")


def check_unit(root, prefix, work):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        # scripts/install-deps.sh installs it, so CI must have it.
        check(os.environ.get("CI") != "true", "systemd-analyze is not installed (package systemd)")
        print("note: systemd-analyze not installed; the unit was not verified")
        return
    # A template is verified through one of its instances; its ExecStart
    # names the program where it will be, so point it at the staged one.
    instance = os.path.join(work, "mscmouse@ttyS0.service")
    unit = open(installed(root, "**/mscmouse@.service")).read()
    with open(instance, "w") as f:
        f.write(unit.replace(prefix + "/bin/", root + prefix + "/bin/"))
    result = subprocess.run([analyze, "verify", "--man=no", instance], capture_output=True,
                            text=True, timeout=60)
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          f"systemd-analyze verify rejects the unit: {result.stdout}{result.stderr}")


def staged(root, tree, flag):
    """A -I or -L flag as it reaches the staged files: paths relative to the pc
    file are in the tree already; absolute ones configured at build time are
    found below DESTDIR, as pkg-config's sysroot would find them."""
    path = os.path.realpath(flag[2:])
    if path.startswith(os.path.realpath(tree)):
        return flag
    check(os.path.isdir(root + path), f"pkg-config points outside the install: {flag}")
    return flag[:2] + root + path


def check_c_host(root, tree, c_host, compiler, extra_flags, work):
    pc = installed(root, "**/pkgconfig/mscdriver.pc")
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc))
    flags = [staged(root, tree, flag) if flag.startswith(("-I", "-L")) else flag
             for flag in run("pkg-config", "--cflags", "--libs", "mscdriver", env=env).split()]
    host = os.path.join(work, "c_host")
    # C99 with -pedantic, as many display-server trees build.
    run(compiler, "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", *extra_flags, c_host,
        *flags, "-o", host)
    libdir = [flag[2:] for flag in flags if flag.startswith("-L")][0]
    output = run(host, env=dict(os.environ, LD_LIBRARY_PATH=libdir))
    print(output, end="")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--prefix", required=True, help="the build's CMAKE_INSTALL_PREFIX")
    parser.add_argument("--c-host", required=True, help="C source of a small host")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--host-flag", action="append", default=[],
                        help="extra compiler flag for the host, e.g. the sanitizers of the build")
    parser.add_argument("--xorg-input-dir",
                        help="where the X input module installs, when the build has it")
    args = parser.parse_args()
    pages = MAN_PAGES + (("share/man/man4/mscmouse.4",) if args.xorg_input_dir else ())

    work = tempfile.mkdtemp(prefix="mscmouse-install-")
    try:
        root = os.path.join(work, "root")
        tree = root + args.prefix
        run("cmake", "--install", args.build_dir, env=dict(os.environ, DESTDIR=root))
        steps = [("installed files", lambda: check_files(root, tree, args.prefix)),
                 ("installed programs start",
                  lambda: check_programs_start(tree, args.version)),
                 ("man pages render", lambda: check_man_page(tree, pages)),
                 ("systemd unit verifies", lambda: check_unit(root, args.prefix, work)),
                 *([("X input module, its man page and example",
                     lambda: check_xorg_module(root, tree, args.xorg_input_dir))]
                   if args.xorg_input_dir else []),
                 ("C host built with pkg-config alone",
                  lambda: check_c_host(root, tree, args.c_host, args.cc, args.host_flag, work))]
        for name, step in steps:
            try:
                step()
            except TestFailure as failure:
                print(f"FAILED {name}: {failure}")
                return 1
            print(f"ok {name}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
