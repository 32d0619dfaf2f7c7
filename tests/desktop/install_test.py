#!/usr/bin/env python3
"""Installs mscmouse into a temporary prefix and uses it as a system would.

Checks that every installed piece is where a Linux system looks for it, then
builds a small C host against the installed library with nothing but
`pkg-config --cflags --libs mscdriver`, and runs it.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile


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


def installed(prefix, pattern):
    found = glob.glob(os.path.join(prefix, pattern))
    check(len(found) == 1, f"expected one installed {pattern} in {prefix}, found {found}")
    return found[0]


def check_files(prefix):
    for pattern in ("bin/mscmouse", "bin/mscmouse-sim"):
        path = installed(prefix, pattern)
        check(os.access(path, os.X_OK), f"{path} is not executable")
    installed(prefix, "lib*/libmscdriver.so")
    for header in ("mscdriver.h", "msc_byte_ring.h", "msc_pointer_event.h", "msc_host.h"):
        installed(prefix, f"include/mscdriver/{header}")
    installed(prefix, "share/man/man1/mscmouse.1")
    installed(prefix, "share/doc/mscmouse/examples/70-mscmouse.rules")

    modules = open(installed(prefix, "lib/modules-load.d/mscmouse.conf")).read().split("\n")
    check("uinput" in modules, f"mscmouse.conf does not load uinput: {modules}")

    unit = open(installed(prefix, "lib/systemd/system/mscmouse@.service")).read()
    exec_start = os.path.join(prefix, "bin", "mscmouse") + " --output uinput --reconnect /dev/%I"
    check(f"ExecStart={exec_start}\n" in unit,
          f"the unit does not run the installed program as ExecStart={exec_start}:\n{unit}")


def check_man_page(prefix):
    groff = shutil.which("groff")
    if groff is None:
        # scripts/install-deps.sh installs it, so CI must have it.
        check(os.environ.get("CI") != "true", "groff is not installed (package groff-base)")
        print("note: groff not installed; the man page was not rendered")
        return
    page = installed(prefix, "share/man/man1/mscmouse.1")
    result = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", page], capture_output=True,
                            text=True, timeout=60)
    check(result.returncode == 0 and not result.stderr,
          f"groff warns about {page}: {result.stderr}")


def check_unit(prefix, work):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        print("note: systemd-analyze not installed; the unit was not verified")
        return
    # A template is verified through one of its instances.
    instance = os.path.join(work, "mscmouse@ttyS0.service")
    shutil.copy(installed(prefix, "lib/systemd/system/mscmouse@.service"), instance)
    result = subprocess.run([analyze, "verify", "--man=no", instance], capture_output=True,
                            text=True, timeout=60)
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          f"systemd-analyze verify rejects the unit: {result.stdout}{result.stderr}")


def check_c_host(prefix, c_host, compiler, extra_flags, work):
    pc = installed(prefix, "lib*/pkgconfig/mscdriver.pc")
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc))
    flags = run("pkg-config", "--cflags", "--libs", "mscdriver", env=env).split()
    for flag in flags:
        if flag.startswith(("-I", "-L")):
            path = os.path.realpath(flag[2:])
            check(path.startswith(os.path.realpath(prefix)),
                  f"pkg-config points outside the prefix {prefix}: {flag}")
    host = os.path.join(work, "c_host")
    run(compiler, "-std=c11", "-Wall", "-Werror", *extra_flags, c_host, *flags, "-o", host)
    libdir = run("pkg-config", "--variable=libdir", "mscdriver", env=env).strip()
    output = run(host, env=dict(os.environ, LD_LIBRARY_PATH=libdir))
    print(output, end="")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--c-host", required=True, help="C source of a small host")
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--host-flag", action="append", default=[],
                        help="extra compiler flag for the host, e.g. the sanitizers of the build")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="mscmouse-install-")
    try:
        prefix = os.path.join(work, "prefix")
        run("cmake", "--install", args.build_dir, "--prefix", prefix)
        steps = [("installed files", lambda: check_files(prefix)),
                 ("man page renders", lambda: check_man_page(prefix)),
                 ("systemd unit verifies", lambda: check_unit(prefix, work)),
                 ("C host built with pkg-config alone",
                  lambda: check_c_host(prefix, args.c_host, args.cc, args.host_flag, work))]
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
