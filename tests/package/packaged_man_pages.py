# SPDX-License-Identifier: MIT
"""The man pages of the built packages as a user reads them, wherever the
packages are installed: on this machine or in a clean chroot."""

from case_runner import check

# (package, section, page, the page man finds, its NAME line, a word further
# down it must show)
MAN_PAGES = (
    ("mscmouse", "1", "mscmouse", "man1/mscmouse.1.gz",
     "mscmouse - use a Mouse Systems serial mouse on Linux", "--version"),
    ("mscmouse", "1", "mscmouse-sim", "man1/mscmouse-sim.1.gz",
     "mscmouse-sim - a simulated Mouse Systems serial", "--version"),
    ("xserver-xorg-input-mscmouse", "4", "mscmouse", "man4/mscmouse.4.gz",
     "mscmouse - Mouse Systems serial mouse input driver for the X", "BaudRate"),
    ("libmscdriver-dev", "3", "libmscdriver", "man3/libmscdriver.3.gz",
     "libmscdriver, mscConfig - Mouse Systems serial mouse driver for a host", "ddxDebug"),
    # The name a host's developer looks up, a link that man follows to the
    # library's page.
    ("libmscdriver-dev", "3", "mscConfig", "man3/libmscdriver.3.gz",
     "libmscdriver, mscConfig - Mouse Systems serial mouse driver for a host", "ErrorF"),
)
MAN_ENV = {"MANPAGER": "cat", "MANWIDTH": "80"}


def check_man_pages(run, packages):
    """Each page of the installed packages is the packaged one, shows its NAME
    line and its body, and renders without a warning. run(*args, env=...)
    runs a command where the packages are installed and returns its result;
    env adds to that place's environment."""
    for package, section, page, where_expected, name_line, word in MAN_PAGES:
        if package not in packages:
            continue
        where = run("man", "-w", section, page).stdout.strip()
        check(where == f"/usr/share/man/{where_expected}",
              f"man -w {section} {page}: expected the packaged page, found {where!r}")
        result = run("man", "--warnings", section, page, env=MAN_ENV)
        check(name_line in result.stdout and word in result.stdout,
              f"man {section} {page} does not show its NAME line {name_line!r} and {word}:\n"
              f"{result.stdout[:600]}")
        check(not result.stderr.strip(), f"man {section} {page} warns: {result.stderr}")


def man_pages_step(packages):
    """The name of check_man_pages as a step, for these packages."""
    pages = [f"{section} {page}" if section != "1" else page
             for package, section, page, *_ in MAN_PAGES if package in packages]
    return f"man {', '.join(pages)}: the packaged pages, without warnings"
