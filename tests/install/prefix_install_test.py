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

import contextlib
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import case, check, main, missing_fixture  # noqa: E402

PROGRAMS = ("mscmouse", "mscmouse-sim")
MAN_PAGES = tuple(f"share/man/man1/{program}.1" for program in PROGRAMS) + (
    "share/man/man3/libmscdriver.3", "share/man/man3/mscConfig.3")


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


@contextlib.contextmanager
def staged_install(args):
    """Yields (root, tree, work): the DESTDIR the build tree was installed
    into, the prefix inside it, and a folder for what a case makes."""
    work = tempfile.mkdtemp(prefix="mscmouse-install-")
    try:
        root = os.path.join(work, "root")
        run("cmake", "--install", args.build_dir, env=dict(os.environ, DESTDIR=root))
        yield root, root + args.prefix, work
    finally:
        shutil.rmtree(work, ignore_errors=True)


@case
def installed_files_are_where_a_system_looks(args, root, tree, work):
    prefix = args.prefix
    for pattern in ("bin/mscmouse", "bin/mscmouse-sim"):
        path = installed(tree, pattern)
        check(os.access(path, os.X_OK), f"{path} is not executable")
    installed(root, "**/libmscdriver.so")
    for header in ("mscdriver.h", "msc_byte_ring.h", "msc_packet.h", "msc_pointer_event.h",
                   "msc_host.h"):
        installed(tree, f"include/mscdriver/{header}")
    for page in MAN_PAGES:
        installed(tree, page)
    # These two may be configured to absolute places outside the prefix.
    installed(root, "**/examples/70-mscmouse.rules")
    # uinput is loaded by the unit that uses it, not at every boot.
    loads = glob.glob(os.path.join(root, "**/modules-load.d/*"), recursive=True)
    check(not loads, f"the install loads modules at boot: {loads}")

    unit = open(installed(root, "**/mscmouse@.service")).read()
    exec_start = prefix + "/bin/mscmouse --output uinput --reconnect /dev/%I"
    check(f"ExecStart={exec_start}\n" in unit,
          f"the unit does not run the installed program as ExecStart={exec_start}:\n{unit}")
    for line in ("Wants=modprobe@uinput.service", "After=modprobe@uinput.service"):
        check(f"\n{line}\n" in unit, f"the unit lacks {line}, which loads uinput:\n{unit}")


@case
def xorg_module_with_its_man_page_and_example(args, root, tree, work):
    """The X input module where the server loads it (absolute: the server's
    own module folder), its man page and its example."""
    if not args.xorg_input_dir:
        missing_fixture("this build has no X input module (the X server SDK was not found; "
                        "scripts/install-deps.sh installs xserver-xorg-dev)")
    module = root + args.xorg_input_dir + "/mscmouse_drv.so"
    check(os.path.isfile(module), f"mscmouse_drv.so is not installed as {module}")
    installed(tree, "share/man/man4/mscmouse.4")
    installed(root, "**/examples/50-mscmouse.conf")


@case
def installed_programs_start_without_the_environment(args, root, tree, work):
    version = args.version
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


@case
def man_pages_render_without_a_warning(args, root, tree, work):
    groff = shutil.which("groff")
    if groff is None:
        missing_fixture("groff is not installed (scripts/install-deps.sh installs groff-base)")
    pages = MAN_PAGES + (("share/man/man4/mscmouse.4",) if args.xorg_input_dir else ())
    for page in pages:
        path = installed(tree, page)
        result = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", path],
                                capture_output=True, text=True, timeout=60)
        check(result.returncode == 0 and not result.stderr,
              f"groff warns about {path}: {result.stderr}")


@case
def the_unit_verifies(args, root, tree, work):
    prefix = args.prefix
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        missing_fixture("systemd-analyze is not installed (scripts/install-deps.sh installs "
                        "systemd)")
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


@case
def a_c_host_builds_with_pkg_config_alone(args, root, tree, work):
    pc = installed(root, "**/pkgconfig/mscdriver.pc")
    # The pc file names absolute paths; pkg-config leaves out those of the
    # system's own directories (/usr/lib/<triplet> when the prefix is /usr),
    # which here must still be mapped into the staging tree.
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.dirname(pc), PKG_CONFIG_ALLOW_SYSTEM_LIBS="1",
               PKG_CONFIG_ALLOW_SYSTEM_CFLAGS="1")
    flags = [staged(root, tree, flag) if flag.startswith(("-I", "-L")) else flag
             for flag in run("pkg-config", "--cflags", "--libs", "mscdriver", env=env).split()]
    host = os.path.join(work, "c_host")
    # C99 with -pedantic, as many display-server trees build.
    run(args.cc, "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", *args.host_flag,
        args.c_host, *flags, "-o", host)
    libdir = [flag[2:] for flag in flags if flag.startswith("-L")][0]
    output = run(host, env=dict(os.environ, LD_LIBRARY_PATH=libdir))
    print(output, end="")


if __name__ == "__main__":
    sys.exit(main(["--build-dir",
                   ("--prefix", {"required": True, "help": "the build's CMAKE_INSTALL_PREFIX"}),
                   ("--c-host", {"required": True, "help": "C source of a small host"}),
                   ("--version", {"required": True, "help": "the project's version"}),
                   ("--cc", {"default": "cc"}),
                   ("--host-flag", {"action": "append", "default": [],
                                    "help": "extra compiler flag for the host, e.g. the "
                                            "sanitizers of the build"}),
                   ("--xorg-input-dir",
                    {"help": "where the X input module installs, when the build has it"})],
                  fixture=staged_install))
