#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""mscmouse_drv.so inside a real Xorg, read back by real clients.

Each case starts its own Xorg (dummy video driver, the module from the build
tree, a pseudo-terminal behind a symlink per mouse) and checks what xinput,
XQueryPointer and the server's log show. Skipped only where Xorg cannot be
run here, and failing instead where fixtures are required.

Run one case: xorg_module_test.py --module-dir DIR --pointer-state PATH
--mscmouse PATH --snippet PATH CASE
"""

import fcntl
import json
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from case_runner import (TIMEOUT, Skip, TestFailure, case, check, main,  # noqa: E402
                         missing_fixture, wait_until)
from pty_fixture import (LEFT, MIDDLE, RIGHT, PtyPair, encode_packet, is_8n2, run,  # noqa: E402
                         start_mscmouse)
import xorg_fixture as xf  # noqa: E402
from mscmouse_runs import HEADERS_IN_NOISE, MICROSOFT, TOO_FAST  # noqa: E402
from xi2_events import BUTTON_PRESS, BUTTON_RELEASE, MOTION, Xi2Events, at  # noqa: E402
from xorg_session import FLAT, MAIN, session  # noqa: E402


def device_listing(server, name):
    return server.client("xinput", "list", "--long", name)


@case
def listed_as_a_slave_pointer_with_three_buttons_two_axes_and_the_scroll_axes(args):
    # The scroll axes are there whether ScrollButton is on or not, since a
    # client may turn it on at run time; old clients get their steps as
    # buttons 4 to 7.
    with session(args) as s:
        s.wait_reading()
        listing = s.server.client("xinput", "list")
        check(re.search(rf"↳ {MAIN}\s+id=\d+\s+\[slave\s+pointer", listing),
              f"xinput list shows no slave pointer {MAIN}:\n{listing}")
        long = device_listing(s.server, MAIN)
        for expected in ("Buttons supported: 7",
                         'Button labels: "Button Left" "Button Middle" "Button Right" '
                         '"Button Wheel Up" "Button Wheel Down" "Button Horiz Wheel Left" '
                         '"Button Horiz Wheel Right"',
                         "Label: Rel X", "Label: Rel Y", "Label: Rel Horiz Wheel",
                         "Label: Rel Vert Wheel", "Scroll info for Valuator 2",
                         "type: 2 (horizontal)", "Scroll info for Valuator 3",
                         "type: 1 (vertical)", "increment: 120.000000"):
            check(expected in long, f"xinput list --long {MAIN} lacks {expected!r}:\n{long}")
        check(long.count("Mode: relative") == 4,
                 f"expected four relative axes:\n{long}")


@case
def the_shipped_snippet_adds_the_mouse_as_the_core_pointer(args):
    # The example as it ships, with only its Device pointed at the test's mouse,
    # in a server where it is the only pointer: the server makes no default
    # mouse of its own and loads no other pointer driver.
    with open(args.snippet) as shipped:
        text = shipped.read()
    check('"/dev/ttyS0"' in text, f"{args.snippet} no longer names /dev/ttyS0")
    name = "Mouse Systems serial mouse"

    def snippets(mice):
        return [text.replace('"/dev/ttyS0"', f'"{mice["ttyS0"].link}"')]
    with session(args, {}, plugged=("ttyS0",), snippets=snippets) as s:
        s.server.wait_log(f"{name}: reading {s.mouse('ttyS0').link} at 1200 baud")
        listing = s.server.client("xinput", "list", "--name-only")
        check(name in listing.split("\n"), f"{name!r} is not listed:\n{listing}")
        s.check_moves([(9, -4)], (409, 296), name="ttyS0")
        log = s.server.log()
        for fallback in ("The core pointer device wasn't specified explicitly",
                         '"<default pointer>"', 'LoadModule: "mouse"'):
            check(fallback not in log, f"the server fell back to a default mouse: {fallback!r}")
        drivers = set(re.findall(r"Using input driver '([^']*)'", log))
        check(drivers == {"mscmouse"}, f"input drivers used: {drivers}, expected mscmouse only")


def man_page_section(name):
    """The text of one section of mscmouse(4), as written."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(source, "xorg", "mscmouse.4.in")) as page:
        return page.read().split(f"\n.SH {name}\n", 1)[1].split("\n.SH ", 1)[0]


@case
def the_man_pages_speed_example_makes_the_mouse_faster(args):
    # The command of SPEED, as a reader would paste it, run for this mouse:
    # a deceleration of 0.5 doubles every move.
    example = man_page_section("SPEED").split("\n.RS\n", 1)[1].split("\n.RE\n", 1)[0]
    command = shlex.split(example.replace("\\-", "-"))
    check(command[:2] == ["xinput", "set-prop"], f"SPEED shows no xinput set-prop: {example}")
    with session(args) as s:
        s.wait_reading()
        s.server.client(*command[:2], MAIN, *command[3:])
        s.check_moves([(5, -3)], (xf.START[0] + 10, xf.START[1] - 6))


def readme_example(text):
    """The code block of the README's "In an X server" section."""
    section = text.split("\n### In an X server\n", 1)[1].split("\n#", 1)[0]
    return section.split("```\n", 2)[1]


def man_page_example(text):
    """The file shown in the man page's EXAMPLE section."""
    section = text.split("\n.SH EXAMPLE\n", 1)[1].split("\n.SH ", 1)[0]
    return section.split("\n.RS\n", 1)[1].split(".RE\n", 1)[0]


@case
def the_documents_show_the_snippet_as_shipped(args):
    # The tested snippet, without its comments, is what a person copies from
    # each document.
    with open(args.snippet) as shipped:
        expected = "".join(line for line in shipped if not line.lstrip().startswith("#"))
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    # (document, how to find the snippet in it)
    documents = [("README.md", readme_example), ("xorg/mscmouse.4.in", man_page_example)]
    for document, example in documents:
        with open(os.path.join(source, document)) as text:
            shown = example(text.read())
        check(shown == expected, f"{document} shows another snippet than {args.snippet}:\n"
              f"{shown}\nexpected:\n{expected}")


def said_by(server, name, text):
    """The log lines that contain text and begin, after the server's stamp
    and type, with the Identifier name."""
    return [line for line in server.log_lines(text)
            if re.match(rf"\[ *[0-9.]+\] \([A-Z]{{2}}\) {re.escape(name)}: ", line)]


@case
def unusable_options_are_refused_with_what_to_give(args):
    rates = ("is not a rate the serial line can take; use one of 300, 600, 1200, 2400, 4800, "
             "9600, 19200, 38400, 57600, 115200, in digits")
    # (Identifier, options without Device or with it, what the log must say
    # after the Identifier)
    cases = [
        ("msc-baud-1234", {"BaudRate": "1234"}, f'Option "BaudRate" "1234" {rates}'),
        ("msc-baud-fraction", {"BaudRate": "1200.5"}, f'Option "BaudRate" "1200.5" {rates}'),
        # A 2400-baud mouse must not be read at 1200 without a word.
        ("msc-baud-blank", {"BaudRate": "2400 "}, f'Option "BaudRate" "2400 " {rates}'),
        ("msc-baud-word", {"BaudRate": "fast"}, f'Option "BaudRate" "fast" {rates}'),
        ("msc-baud-empty", {"BaudRate": ""}, f'Option "BaudRate" "" {rates}'),
        ("msc-baud-huge", {"BaudRate": "99999999999"}, f'Option "BaudRate" "99999999999" {rates}'),
        ("msc-bad-mapping", {"ButtonMapping": "1 x 3"},
         'Option "ButtonMapping" "1 x 3" is not one to three X button numbers'),
        ("msc-bad-debug", {"Debug": "maybe"}, 'Option "Debug" "maybe" is neither on nor off'),
        ("msc-no-device", None, 'no Option "Device"'),
    ]
    devices = {MAIN: FLAT}
    devices.update({name: options for name, options, _ in cases})
    with session(args, devices) as s:
        s.wait_reading()
        listing = s.server.client("xinput", "list", "--name-only")
        for name, _, said in cases:
            lines = said_by(s.server, name, said)
            check(len(lines) == 1 and "The device is not added." in lines[0],
                  f"{name}: expected one log line beginning {name}: with {said!r}, got "
                  f"{s.server.log_lines(said)}")
            check(name not in listing.split("\n"),
                  f"{name}: refused, yet xinput lists it:\n{listing}")
        check(MAIN in listing.split("\n"), f"{MAIN} is not listed:\n{listing}")


@case
def options_it_does_not_use_are_said_once_each(args):
    # (option, value, what the log says after the Identifier); None: one the
    # server reads itself, never named by the module.
    options = [
        ("Protocol", "Microsoft", 'Option "Protocol" "Microsoft" is not used by mscmouse: it '
         "reads only the Mouse Systems protocol"),
        ("EmulateWheel", "on", 'Option "EmulateWheel" "on" is not used by mscmouse: to scroll '
         'by holding a button and moving, use Option "ScrollButton"'),
        ("Emulate3Buttons", "on", 'Option "Emulate3Buttons" "on" is not used by mscmouse: a '
         "Mouse Systems mouse has a middle button of its own"),
        ("Colour", "red", 'Option "Colour" "red" is not used by mscmouse; its options are'),
        ("SendCoreEvents", "on", None),
        ("ConstantDeceleration", "1", None),
    ]
    with session(args, {MAIN: {**FLAT, **{name: value for name, value, _ in options}}}) as s:
        s.wait_reading()
        s.check_moves([(5, -5)], (405, 295))
        for name, _, said in options:
            if said is not None:
                lines = said_by(s.server, MAIN, said)
                check(len(lines) == 1, f"{name}: expected one line with {said!r}, got {lines}")
        ours = [line for line in s.server.log_lines("is not used by mscmouse")]
        check(len(ours) == sum(said is not None for _, _, said in options),
              f"lines about unused options besides those expected: {ours}")


@case
def motion_is_exactly_the_packets(args):
    # Small moves stay under any threshold, large ones would be accelerated.
    moves = [(30, 20), (-7, 11), (2, 1), (100, -50), (-1, -3), (254, 254), (-254, -254),
             (0, 5), (5, 0)]
    with session(args) as s:
        s.wait_reading()
        # Awkward chunks: packets split across reads are joined by the driver.
        s.check_moves(moves, (529, 284), chunks=[3, 4, 1, 7, 2, 9, 5, 11])


@case
def buttons_are_left_middle_right_as_x_buttons_1_2_3(args):
    # (Identifier, its options, [(driver mask of a packet, X buttons 1, 2, 3 held after it)])
    released = (0, (0, 0, 0))
    cases = [
        (MAIN, FLAT, [(LEFT, (1, 0, 0)), released, (MIDDLE, (0, 1, 0)), released,
                      (RIGHT, (0, 0, 1)), (LEFT | RIGHT, (1, 0, 1)),
                      (MIDDLE | RIGHT, (0, 1, 1)), (LEFT | MIDDLE, (1, 1, 0)),
                      released]),
        # Left sends 3 and middle 1; right, left out, keeps its own 3.
        ("msc-mapped", {"ButtonMapping": "3 1"},
         [(LEFT, (0, 0, 1)), released, (MIDDLE, (1, 0, 0)), released,
          (RIGHT, (0, 0, 1)), released]),
    ]
    devices = {name: options for name, options, _ in cases}
    with session(args, devices, plugged=list(devices)) as s:
        for name, _, steps in cases:
            s.wait_reading(name)
            for mask, held in steps:
                s.mouse(name).write(encode_packet(0, 0, mask))
                s.pointer.wait_buttons(held, f"{name}: driver mask {mask} to show X buttons {held}")
        # The server's own button mapping applies as for any pointer.
        s.server.client("xinput", "set-button-map", MAIN, "3", "2", "1")
        s.mouse().write(encode_packet(0, 0, LEFT))
        s.pointer.wait_buttons((0, 0, 1), "left to be X button 3 after set-button-map 3 2 1")
        s.mouse().write(encode_packet(0, 0, 0))
        s.pointer.wait_buttons((0, 0, 0), "the mapped left button released")


@case
def line_is_raw_8n2_at_the_baud(args):
    # (Identifier, BaudRate option or None for the default, termios speed)
    cases = [(MAIN, None, termios.B1200), ("msc-9600", "9600", termios.B9600)]
    devices = {name: ({"BaudRate": baud} if baud else {}) for name, baud, _ in cases}
    with session(args, devices, plugged=[name for name, _, _ in cases]) as s:
        for name, _, speed in cases:
            s.wait_reading(name)
            attrs = s.mouse(name).termios()
            check(is_8n2(attrs, speed), f"{name}: the line is not 8N2 at {speed}: {attrs}")
            lflag = attrs[3]
            check(not lflag & (termios.ICANON | termios.ECHO | termios.ISIG),
                  f"{name}: the line is not raw: lflag {lflag:#o}")


@case
def disabling_the_device_lets_go_of_the_line_and_enabling_takes_it_again(args):
    with session(args) as s:
        s.wait_reading()
        s.server.client("xinput", "disable", MAIN)
        s.server.wait_log(f"{MAIN}: closed {s.mouse().link} and put its line back")
        now = s.mouse().termios()
        check(now == s.mouse().found,
              f"the line is not back as it was:\nfound  {s.mouse().found}\nafter  {now}")
        # Nobody holds the lock any more: another reader gets the line.
        line = os.open(s.mouse().link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.flock(line, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise TestFailure(f"{s.mouse().link} is still locked after xinput disable")
        finally:
            os.close(line)
        s.server.client("xinput", "enable", MAIN)
        s.wait_reading(count=2)
        s.check_moves([(6, -6)], (406, 294))


@case
def hang_up_releases_held_buttons_and_a_replug_works(args):
    # (how the line goes away, how it comes back). Closing the far end is an
    # unplugged adapter; the kernel's hang-up of the line leaves the node in
    # place, as a port whose carrier dropped.
    ways = [("the far end closes", xf.LinkedPty.unplug, xf.LinkedPty.plug),
            ("the kernel hangs the line up", xf.LinkedPty.hang_up, lambda mouse: None)]
    with session(args) as s:
        s.wait_reading()
        for number, (how, go, come_back) in enumerate(ways, start=1):
            s.mouse().write(encode_packet(0, 0, LEFT | RIGHT))
            s.pointer.wait_buttons((1, 0, 1), f"{how}: left and right to be held")
            go(s.mouse())
            s.pointer.wait_buttons((0, 0, 0), f"{how}: the held buttons released at the hang-up")
            s.server.wait_log("Held buttons released; reopening", count=number)
            s.server.check_running()
            listing = s.server.client("xinput", "list", "--name-only")
            check(MAIN in listing.split("\n"), f"{how}: {MAIN} gone after it:\n{listing}")

            come_back(s.mouse())
            s.wait_reading(count=number + 1)
            s.check_moves([(-20, 15)], (380, 315))
        # Every line the module wrote names the device it is about.
        link = s.mouse().link
        # (The server's own echo of the configuration, "(**) Option", aside.)
        ours = [line for line in s.server.log().splitlines()
                if link in line and "(**) Option" not in line]
        strays = [line for line in ours if f"{MAIN}: " not in line]
        check(ours and not strays, f"log lines about {link} without {MAIN}: {strays}")


def make_file(path):
    with open(path, "w"):
        pass


@case
def a_path_missing_at_start_is_said_once_and_taken_when_it_appears(args):
    # (Identifier, what then takes its path before the mouse does, what the
    # log says of that). A FIFO would hold up a blocking open for ever.
    cases = [("msc-late", None, None),
             ("msc-fifo", os.mkfifo, "{link} is not a serial device (not a terminal)"),
             ("msc-file", make_file, "{link} is not a serial device (not a terminal)"),
             ("msc-dir", os.mkdir, "cannot open {link}: Is a directory")]
    devices = {MAIN: FLAT, **{name: FLAT for name, _, _ in cases}}
    with session(args, devices) as s:
        s.wait_reading()
        missing = {name: f"{name}: cannot open {s.mouse(name).link}: No such file or directory"
                   for name, _, _ in cases}
        for name, make, said in cases:
            s.server.wait_log(missing[name])
            listing = s.server.client("xinput", "list", "--name-only")
            check(name in listing.split("\n"), f"{name} not listed while its path is missing")
            if make is not None:
                make(s.mouse(name).link)
        # A new reason is said once more.
        changed = {name: f"{name}: " + said.format(link=s.mouse(name).link)
                   for name, make, said in cases if make is not None}
        for line in changed.values():
            s.server.wait_log(line)
        # The server goes on meanwhile.
        s.check_moves([(5, 5)], (405, 305))
        time.sleep(2.5)  # two more retries each, which must stay quiet
        for name, _, _ in cases:
            for line in [missing[name]] + ([changed[name]] if name in changed else []):
                lines = s.server.log_lines(line)
                check(len(lines) == 1, f"{name}: said {len(lines)} times: {lines}")
        for name, _, _ in cases:
            if os.path.isdir(s.mouse(name).link):
                os.rmdir(s.mouse(name).link)
            s.mouse(name).plug()
            s.wait_reading(name)
            s.check_moves([(12, -9)], (412, 291), name=name)


@case
def a_second_opener_is_told_who_holds_the_line(args):
    late = "msc-late"
    with session(args, {MAIN: FLAT, late: FLAT}, plugged=(MAIN,)) as s:
        s.wait_reading()
        # mscmouse second: it names the server as the holder.
        result = run(args.mscmouse, "--output", "json", s.mouse().link)
        check(result.returncode == 1 and "is busy" in result.stderr
              and f"{s.server.proc.pid} (Xorg)" in result.stderr,
              f"mscmouse on the module's line: exit {result.returncode}, expected 1 naming "
              f"{s.server.proc.pid} (Xorg); stderr: {result.stderr}")
        # The module second: mscmouse holds the line when it appears.
        pty = PtyPair()
        try:
            with start_mscmouse(args.mscmouse, pty.path) as holder:
                holder.wait_ready()
                os.symlink(pty.path, s.mouse(late).link)
                said = s.server.wait_log(f"{late}: ")
                busy = s.server.wait_log(f"{holder.proc.pid} (mscmouse)")
                check("is busy" in busy[0] and s.mouse(late).link in busy[0],
                      f"the module's busy line names no path or holder: {busy}; saw {said}")
                time.sleep(1.5)
                check(len(s.server.log_lines(f"{holder.proc.pid} (mscmouse)")) == 1,
                      f"the busy line repeats: {s.server.log_lines('is busy')}")
                holder.signal(signal.SIGTERM)
                holder.wait()
            s.server.wait_log(f"{late}: reading {s.mouse(late).link} at")
            pty.write(encode_packet(0, 0, RIGHT))
            s.pointer.wait_buttons((0, 0, 1), "right from the line mscmouse let go of")
            pty.write(encode_packet(0, 0, 0))
            s.pointer.wait_buttons((0, 0, 0), "right released")
        finally:
            # As LinkedPty.unplug: no retry may find the closed pty's number.
            if os.path.islink(s.mouse(late).link):
                os.unlink(s.mouse(late).link)
            pty.close()


def advice_from(mscmouse, link, env=None):
    """What a plain run, a text --diagnose and a JSON --diagnose say of a
    line the server holds: (what, text) for each, and the JSON report.
    mscmouse: the command that runs it (as another user, say)."""
    plain = run(*mscmouse, "--output", "json", link, env=env)
    check(plain.returncode == 1, f"a plain run on the server's line: exit "
          f"{plain.returncode}, expected 1; stderr: {plain.stderr}")
    text = run(*mscmouse, "--diagnose", "--seconds", "1", link, env=env)
    report = run(*mscmouse, "--diagnose", "--seconds", "1", "--output", "json", link, env=env)
    parsed = json.loads(report.stdout)
    return ([("a plain run", plain.stderr), ("--diagnose", text.stdout),
             ("--diagnose's JSON", "\n".join([parsed["busy"] or ""] + parsed["advice"]))],
            parsed)


def as_nobody(args, tmp):
    """mscmouse run as nobody, who sees none of a root server's descriptors
    (nor the build tree: it runs copies, the driver under its loader name),
    and its environment."""
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        raise Skip("setpriv (util-linux) is not installed")
    os.chmod(tmp, 0o755)
    binary = shutil.copy(args.mscmouse, tmp)
    linked = subprocess.run(["ldd", args.mscmouse], capture_output=True, text=True).stdout
    for line in linked.splitlines():
        if "libmscdriver" in line and "=>" in line:
            shutil.copy(line.split("=>")[1].split()[0], tmp)
    for name in os.listdir(tmp):
        os.chmod(os.path.join(tmp, name), 0o755)
    return ([setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", binary],
            dict(os.environ, LD_LIBRARY_PATH=tmp))


@case
def the_server_holding_the_line_is_freed_with_xinput_never_killed(args):
    # A name with a space, as the shipped snippet's: the command must quote it.
    name = "msc busy mouse"
    with session(args, {name: FLAT}, plugged=(name,)) as s, \
            tempfile.TemporaryDirectory() as tmp:
        s.wait_reading(name)
        link = s.mouse(name).link
        server = s.server.proc.pid
        # nobody may open the line and read the server's log.
        os.chmod(os.path.realpath(link), 0o666)
        os.chmod(s.workdir, 0o755)
        os.chmod(s.server.log_path, 0o644)
        nobody = as_nobody(args, tmp)
        # (who asks, and what the server's log lets be found; the command
        # each must give). Another user finds the server by its log alone.
        rows = [("root, the log names the section", ([args.mscmouse], None),
                 f'xinput disable "{name}"'),
                ("nobody, the log names the section", nobody, f'xinput disable "{name}"'),
                ("root, the log is gone", ([args.mscmouse], None), 'xinput disable "IDENTIFIER"')]
        for what, (mscmouse, env), command in rows:
            if what == "root, the log is gone":
                os.unlink(s.server.log_path)
            said, report = advice_from(mscmouse, link, env)
            for who, text in said:
                check(command in text, f"{what}: {who} does not say {command!r}:\n{text}")
                check(not re.search(r"\bkill\b", text),
                      f"{what}: {who} advises killing something:\n{text}")
            holders = report["holders"]
            check([(h["pid"], h["kind"]) for h in holders] == [(server, "x-server")],
                  f"{what}: the JSON holders are {holders}, expected the X server {server}")
            check(holders[0]["x_server"]["free"] == command,
                  f"{what}: the JSON says {holders[0]['x_server']} to free it")
            if what == "root, the log names the section":
                # Followed as said (on the server's display), it frees the line
                # and the session goes on.
                s.server.client(*shlex.split(command))
                s.server.wait_log(f"{name}: closed {link} and put its line back")
                freed = json.loads(run(args.mscmouse, "--diagnose", "--seconds", "1",
                                       "--output", "json", link).stdout)
                check(freed["holders"] == [] and freed["busy"] is None
                      and freed["verdict"] == "no-data",
                      f"after {command}: holders {freed['holders']}, busy {freed['busy']}, "
                      f"verdict {freed['verdict']}")
                s.server.check_running()
                s.server.client("xinput", "enable", name)
                s.wait_reading(name, count=2)


@case
def a_second_section_on_the_same_line_is_told_it_is_this_servers(args):
    second = "msc-second"
    with session(args, {MAIN: FLAT, second: FLAT}, plugged=(MAIN,)) as s:
        s.wait_reading()
        # The second section's Device leads to the first one's line.
        os.symlink(os.path.realpath(s.mouse().link), s.mouse(second).link)
        busy = s.server.wait_log(f"{second}: {s.mouse(second).link} is busy")
        check("of this server reads it, so two sections name one mouse" in busy[0]
              and "another program" not in busy[0] and "kill" not in busy[0],
              f"the second section is not told the line is this server's own: {busy}")
        os.unlink(s.mouse(second).link)


@case
def debug_puts_the_byte_dumps_in_the_log_with_the_device(args):
    debug = "msc-debug"
    with session(args, {MAIN: FLAT, debug: {"Debug": "on"}}, plugged=(MAIN, debug)) as s:
        s.wait_reading(debug)
        s.wait_reading(MAIN)
        s.mouse(debug).write(bytes([0x87, 0x05, 0xFD, 0x03, 0xFE]))
        s.server.wait_log(f"{debug}: Size=5: 87, 05, fd, 03, fe, ")
        # Debug is per device: the other mouse's bytes are not dumped.
        s.click_to_sync(MAIN)
        dumps = s.server.log_lines("Size=")
        check(all(f"{debug}: Size=" in line for line in dumps),
              f"a byte dump not from {debug}: {dumps}")


@case
def bad_bytes_and_floods_leave_the_server_running(args):
    generator = random.Random(16)
    # (what, bytes): the driver resynchronises on each; the server must not stall.
    # (what, bytes, beyond the line's rate): the driver resynchronises on
    # each; the server must not stall. What comes faster than a line at 1200
    # baud can carry is dropped, said once a flood, until the line calms down.
    floods = [
        # Some 13000 packets' worth: ten minutes of a mouse at 1200 baud.
        ("64 KiB of random bytes", bytes(generator.randrange(256) for _ in range(1 << 16)), True),
        ("64 KiB of 0x80: all buttons held, -128 moves", b"\x80" * 65536, True),
        ("64 KiB of data bytes that never start a packet", b"\x11\x22\x7f" * 21846, True),
        ("half a packet, then a fresh one", bytes([0x87, 0x10]), False),
    ]
    said = 0
    with session(args) as s:
        s.wait_reading()
        for what, data, beyond_rate in floods:
            s.mouse().write(data)
            if beyond_rate:
                said += 1
                s.server.wait_log(f"{MAIN}: {s.mouse().link} delivers more than a serial line "
                                  "at 1200 baud can carry", count=said)
                time.sleep(0.5)  # calm again
            # Zeros finish any packet the flood left open and are then skipped
            # as strays; a flood that is no mouse's holds back what follows
            # until four packets in a row show a mouse again, and the buttons
            # after them come from a whole packet.
            s.mouse().write(b"\x00" * 4 + encode_packet(0, 0) * 4 +
                            encode_packet(0, 0, LEFT | RIGHT))
            s.pointer.wait_buttons((1, 0, 1), f"left and right after {what}")
            s.mouse().write(encode_packet(0, 0, 0))
            s.pointer.wait_buttons((0, 0, 0), f"the buttons released after {what}")
            s.server.check_running()
        s.check_moves([(7, -3)], (407, 297))


def properties(server, name):
    """The device's properties as xinput list-props shows them: name to
    value text."""
    listing = server.client("xinput", "list-props", name)
    found = {}
    for line in listing.splitlines()[1:]:
        match = re.match(r"\s+(.+?) \(\d+\):\s*(.*)$", line)
        if match:
            found[match.group(1)] = match.group(2)
    return found


def set_property(server, name, prop, value, *how):
    """xinput set-prop, with how (--type, --format) before the property
    when given; its exit code and what it said."""
    result = subprocess.run(["xinput", "set-prop", name, *how, prop, str(value)], env=server.env,
                            capture_output=True, text=True, timeout=TIMEOUT,
                            stdin=subprocess.DEVNULL)
    return result.returncode, result.stderr


@case
def properties_show_the_options_and_changes_take_effect_at_once(args):
    with session(args, {MAIN: {**FLAT, "ScrollButton": "2"}}) as s:
        s.wait_reading()
        shown = properties(s.server, MAIN)
        expected = {"Device Node": f'"{s.mouse().link}"', "mscmouse Scroll Button": "2",
                    "mscmouse Debug": "0", "mscmouse Baud Rate": "1200"}
        for prop, value in expected.items():
            check(shown.get(prop) == value,
                  f"{prop}: xinput list-props shows {shown.get(prop)!r}, expected {value!r}")

        # Debug: the byte dumps start and stop without a restart.
        check(set_property(s.server, MAIN, "mscmouse Debug", 1)[0] == 0, "Debug 1 refused")
        s.mouse().write(bytes([0x87, 0x05, 0xFD, 0x03, 0xFE]))
        s.server.wait_log(f"{MAIN}: Size=5: 87, 05, fd, 03, fe, ")
        check(set_property(s.server, MAIN, "mscmouse Debug", 0)[0] == 0, "Debug 0 refused")
        s.mouse().write(bytes([0x87, 0x01, 0x01, 0x01, 0x01]))
        s.click_to_sync()
        check(not s.server.log_lines("Size=5: 87, 01, 01, 01, 01"),
              "bytes dumped after Debug was set to 0")

        # Baud Rate: the line is reopened at the new rate, and read exactly.
        check(set_property(s.server, MAIN, "mscmouse Baud Rate", 9600)[0] == 0,
              "Baud Rate 9600 refused")
        s.server.wait_log(f"{MAIN}: reading {s.mouse().link} at 9600 baud")
        check(is_8n2(s.mouse().termios(), termios.B9600),
              f"the line is not 8N2 at 9600 after the change: {s.mouse().termios()}")
        s.check_moves([(11, -7)], (411, 293))

        # (property, value, how xinput sends it, why the server refuses it):
        # nothing changes. xinput cannot send a string: any value will do.
        refused = [("mscmouse Baud Rate", 1234, (), "BadValue"),
                   ("mscmouse Scroll Button", 4, (), "BadValue"),
                   ("mscmouse Debug", 2, (), "BadValue"),
                   ("mscmouse Debug", 1, ("--format=32",), "BadMatch"),
                   ("Device Node", 65, ("--type=int", "--format=8"), "BadAccess")]
        for prop, value, how, error in refused:
            status, said = set_property(s.server, MAIN, prop, value, *how)
            check(status != 0 and error in said,
                  f"{prop} {value}: xinput set-prop exited {status}, expected {error}: {said}")
        check(len(said_by(s.server, MAIN, '"mscmouse Baud Rate" 1234 is not a rate the serial '
                          "line can take; use one of 300,")) == 1,
              "no one log line for the refused rate")
        check(is_8n2(s.mouse().termios(), termios.B9600),
              "the line changed after a refused rate")
        shown = properties(s.server, MAIN)
        expected.update({"mscmouse Baud Rate": "9600"})
        for prop, value in expected.items():
            check(shown.get(prop) == value,
                  f"{prop}: after the refusals xinput shows {shown.get(prop)!r}, expected "
                  f"{value!r}")
        check(set_property(s.server, MAIN, "mscmouse Scroll Button", 0)[0] == 0,
              "Scroll Button 0 refused")
        check(properties(s.server, MAIN).get("mscmouse Scroll Button") == "0",
              "Scroll Button did not become 0")
        s.check_moves([(-3, 8)], (397, 308))


def settled_descriptors(s):
    """The server's descriptors once the case's clients, all exited, have
    their connections closed; the mouse's line by that name, whichever pty
    it is."""
    try:
        wait_until(lambda: not s.server.client_connections(),
                   what="Xorg closing the connections of the clients that exited")
    except TestFailure as failure:
        raise TestFailure(f"{failure}; still open: {s.server.client_connections()}")
    line = s.mouse().pty.path
    return ["the mouse's line" if target == line else target
            for target in s.server.descriptors()]


def reading_the_last_plugged(s):
    """True once the module reads the pty plugged last. Its node among the
    server's descriptors means the line before it is done with, hang-up
    logged; a reading line after the last hang-up then is this node's."""
    if s.mouse().pty.path not in s.server.descriptors():
        return False
    reading, lost = f"{MAIN}: reading ", "Held buttons released"
    said = [line for line in s.server.log_lines(MAIN) if reading in line or lost in line]
    return bool(said) and reading in said[-1]


@case
def twenty_hang_ups_in_ten_seconds_keep_the_descriptors_flat(args):
    with session(args) as s:
        s.wait_reading()
        # Counted in the same state both times: the line up, no client left.
        s.check_moves([(3, 2)], (403, 302))
        before = settled_descriptors(s)
        for _ in range(20):
            s.mouse().write(encode_packet(1, 1, LEFT))
            time.sleep(0.25)
            s.mouse().plug()  # the old pty hangs up, a new one appears
            time.sleep(0.25)
            s.server.check_running()
        # The retry timer runs on, so the last reopening may come before or
        # after the loop ends: wait for the one of the last pty.
        wait_until(lambda: reading_the_last_plugged(s),
                   what=f"{MAIN} reading the pty plugged last")
        opened = len(s.server.log_lines(f"{MAIN}: reading"))
        check(opened >= 5, f"only {opened} reopenings in 20 hang-ups")
        s.pointer.wait_buttons((0, 0, 0), "no button held after the hang-ups")
        s.check_moves([(-4, 6)], (396, 306))
        after = settled_descriptors(s)
        check(after == before, f"Xorg held {len(before)} descriptors before the hang-ups, "
              f"{len(after)} after: {before} then {after}")


def scroll_steps(events):
    """The vertical scroll axis's values in the XI2 motion events given."""
    return [e["valuators"][3] for e in events if e["type"] == MOTION and 3 in e["valuators"]]


def presses(events, button):
    """How many times events press button, and how many of those the server
    made from the scroll axes for old clients."""
    pressed = [e for e in events if e["type"] == BUTTON_PRESS and e["detail"] == str(button)]
    return len(pressed), len([e for e in pressed if "emulated" in e["flags"]])


@case
def the_scroll_button_scrolls_smoothly_and_still_clicks(args):
    """With ScrollButton 2, holding middle and moving scrolls (XI2 smooth
    scrolling, and buttons 5 for old clients) and moves nothing; middle
    pressed and released without moving is button 2. Off, middle is a plain
    button and a move with it held moves the pointer."""
    scroll = [(0, 0, MIDDLE), (0, 20, MIDDLE), (3, 20, MIDDLE), (0, 20, MIDDLE),
              (0, 0, 0)]
    click = [(0, 0, MIDDLE), (1, -1, MIDDLE), (0, 0, 0)]
    # (Identifier, options, "mscmouse Scroll Button" set before the packets
    # or None, where the pointer ends, the scroll values seen, presses of 2,
    # presses of 5 and of them emulated)
    scrolls = (xf.START, [160.0, 480.0], (1, 0), (4, 4))
    rows = [("msc-scroll", {**FLAT, "ScrollButton": "2"}, None, *scrolls),
            ("msc-set-at-run-time", FLAT, 2, *scrolls),
            (MAIN, FLAT, None, (xf.START[0] + 4, xf.START[1] + 59), [], (2, 0), (0, 0))]
    for name, options, prop, ends, values, middle, wheel in rows:
        with session(args, {name: options}, plugged=(name,)) as s, \
                Xi2Events(s.server.env) as xi2:
            s.wait_reading(name)
            if prop is not None:
                s.server.client("xinput", "set-prop", name, "mscmouse Scroll Button", str(prop))
            # The client is listening once it sees a warp.
            wait_until(lambda: (s.pointer.warp((100, 100)) or True) and
                          any(e["type"] == MOTION and at(e) == (100, 100) for e in xi2.core()),
                          what="the XI2 client listening")
            s.pointer.warp()
            start = len(xi2.core())
            s.mouse(name).write(b"".join(encode_packet(*p) for p in scroll + click))
            s.click_to_sync(name)
            events = xi2.wait_for("the left click's release", lambda e: e["type"] ==
                                  BUTTON_RELEASE and e["detail"] == "1", since=start)
            where = s.pointer.state()[0]
            check(where == ends, f"{name}: the pointer is at {where}, expected {ends}")
            seen = scroll_steps(events)
            check(seen == values if not values else seen and seen[-1] == values[-1] and
                     len(seen) >= 2, f"{name}: vertical scroll values {seen}, expected {values}")
            check(presses(events, 2) == middle,
                     f"{name}: presses of button 2 (all, emulated) {presses(events, 2)}, "
                     f"expected {middle}")
            check(presses(events, 5) == wheel,
                     f"{name}: presses of button 5 (all, emulated) {presses(events, 5)}, "
                     f"expected {wheel}")


@case
def a_stream_that_is_no_mouse_systems_mouse_is_said_once_and_held_back(args):
    """Bytes that are no Mouse Systems mouse at this rate: one log line
    within 2 s with the cause and the commands, no button or motion while
    they go on, and a mouse at the right rate afterwards flows again."""
    rows = [("a 2400-baud mouse read at 1200", TOO_FAST, "another rate than 1200 baud"),
            ("a mouse in Microsoft mode", MICROSOFT, "Microsoft mode"),
            ("headers among noise", HEADERS_IN_NOISE, "another rate than 1200 baud")]
    moves = [(n, -n) for n in range(1, 11)]
    with session(args) as s, Xi2Events(s.server.env) as xi2:
        s.wait_reading()
        for count, (what, noise, cause) in enumerate(rows, start=1):
            s.pointer.warp()
            started = time.monotonic()
            s.mouse().write(noise, chunks=[8] * (len(noise) // 8))
            lines = s.server.wait_log("do not frame as Mouse Systems packets", count, timeout=2)
            check(time.monotonic() - started < 2, f"{what}: said after 2 s")
            line = lines[-1]
            check(cause in line and f"xinput disable {MAIN}" in line and
                     f"mscmouse --diagnose {s.mouse().link}" in line,
                     f"{what}: the line lacks the cause or the commands: {line}")
            # The warp marks where the events after the line begin.
            marker = (100 + count, 100)
            s.pointer.warp(marker)
            start = len(xi2.wait_for("the warp", lambda e: e["type"] == MOTION and
                                     at(e) == marker))
            s.mouse().write(noise * 3, chunks=[16] * (len(noise) * 3 // 16))
            s.mouse().write(b"".join(encode_packet(dx, dy) for dx, dy in moves))
            s.server.wait_log("Mouse Systems packets at 1200 baud again", count)
            s.click_to_sync()
            events = xi2.wait_for("the left click's release", lambda e: e["type"] ==
                                  BUTTON_RELEASE and e["detail"] == "1", since=start)
            pressed = [e["detail"] for e in events if e["type"] == BUTTON_PRESS]
            check(pressed == ["1"], f"{what}: buttons pressed after the line {pressed}, "
                     "expected only the left click that follows")
            # The first four packets show the mouse is back; the others move.
            ends = (marker[0] + sum(dx for dx, _ in moves[4:]),
                    marker[1] + sum(dy for _, dy in moves[4:]))
            where = s.pointer.state()[0]
            check(where == ends, f"{what}: the pointer is at {where}, expected {ends}")
        said = said_by(s.server, MAIN, "Mouse Systems packets")
        check(len(said) == 2 * len(rows), f"said other than once each way: {said}")


if __name__ == "__main__":
    sys.exit(main(["--module-dir", "--pointer-state", "--mscmouse", "--snippet"]))
