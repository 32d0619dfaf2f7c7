# SPDX-License-Identifier: MIT
"""mscmouse on a real 8250 UART in a QEMU guest: the guest boots with only
the tests' modules, the virtual mouse's frames as evtest reads them, the
line as stty and the UART's own counters see it, the modem lines put back
as found, and the port's driver unbound and bound again under --reconnect."""

import os
import pathlib
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import guest_image  # noqa: E402
import guest_kit  # noqa: E402
from guest import Guest  # noqa: E402
from guest_mouse import (Background, Evtest, event_node, holds_open,  # noqa: E402
                         input_device_count, encode_packet, LEFT, MIDDLE, RIGHT, MOUSE_NAME)
from case_runner import case, check, check_equal, main  # noqa: E402
from guest_fixture import OPTIONS, guest_fixture, log  # noqa: E402

LINE = "/dev/ttyS1"


def boot(kit, args, workdir, **options):
    initramfs = guest_image.busybox_guest(kit, [args.mscmouse], f"{workdir}/initramfs")
    return Guest(kit, initramfs, workdir, log=log, **options)


@case
def guest_boots_with_only_the_tests_modules(args, kit, workdir):
    with boot(kit, args, workdir, usb_adapter=True) as guest:
        loaded = sorted(line.split()[0] for line in guest.out("cat /proc/modules").splitlines()
                        if line.strip())
        # The tests' modules and what they need, as this kernel builds them
        # (Debian 12's: evdev ftdi_sio uinput usb_common usbcore usbserial
        # xhci_hcd xhci_pci), and nothing that udev loaded of its own accord.
        wanted = sorted(pathlib.Path(module).name[:-len(".ko")].replace("-", "_")
                        for module in kit.module_closure(guest_kit.GUEST_MODULES))
        check_equal("loaded modules", wanted, loaded)
        # No serial-mouse driver of the kernel's own is even in the guest,
        # nor in the kit it is made from (looked for by name, never opened).
        check_equal("serial-mouse modules in the guest", "",
                    guest.out("find /lib/modules -name '*mouse*'").strip())
        check_equal("the kernel's serial-mouse module anywhere in the guest", "",
                    guest.out(f"find / -xdev -name '{guest_kit.LEFT_OUT}'").strip())
        check_equal("the kernel's serial-mouse module in the kit", [], kit.left_out_modules())
        check("uart:16550A" in guest.out("grep '^1:' /proc/tty/driver/serial"),
              "ttyS1 is not a 16550A UART")
        check_equal("mscmouse in the guest runs", 0,
                    guest.run(f"{args.mscmouse} --help", check=False)[0])


# Each case: a name, the bytes the mouse sends (a list of pieces written with
# a pause between them), and the frames evtest must show.
FRAME_CASES = [
    ("motion", [encode_packet(8, 5)], [["REL_X 8", "REL_Y 5"]]),
    ("left press and release", [encode_packet(0, 0, LEFT), encode_packet(0, 0)],
     [["BTN_LEFT 1"], ["BTN_LEFT 0"]]),
    ("middle press and release", [encode_packet(0, 0, MIDDLE), encode_packet(0, 0)],
     [["BTN_MIDDLE 1"], ["BTN_MIDDLE 0"]]),
    ("right press and release", [encode_packet(0, 0, RIGHT), encode_packet(0, 0)],
     [["BTN_RIGHT 1"], ["BTN_RIGHT 0"]]),
    ("all three at once: header 0x80", [bytes([0x80, 0, 0, 0, 0]), encode_packet(0, 0)],
     [["BTN_LEFT 1", "BTN_MIDDLE 1", "BTN_RIGHT 1"],
      ["BTN_LEFT 0", "BTN_MIDDLE 0", "BTN_RIGHT 0"]]),
    ("0x80 as data is -128", [bytes([0x87, 0x80, 0x05, 0x00, 0x00])],
     [["REL_X -128", "REL_Y -5"]]),
    ("a stray byte before a header", [bytes([0x23]) + encode_packet(3, -2)],
     [["REL_X 3", "REL_Y -2"]]),
    ("a drag", [encode_packet(4, 0, LEFT), encode_packet(4, 1, LEFT), encode_packet(0, 0)],
     [["REL_X 4", "BTN_LEFT 1"], ["REL_X 4", "REL_Y 1"], ["BTN_LEFT 0"]]),
    ("a packet split over writes", [encode_packet(-6, 7)[:2], encode_packet(-6, 7)[2:]],
     [["REL_X -6", "REL_Y 7"]]),
]

CAPABILITIES = """Input device name: "MSC serial mouse"
Supported events:
  Event type 0 (EV_SYN)
  Event type 1 (EV_KEY)
    Event code 272 (BTN_LEFT)
    Event code 273 (BTN_RIGHT)
    Event code 274 (BTN_MIDDLE)
  Event type 2 (EV_REL)
    Event code 0 (REL_X)
    Event code 1 (REL_Y)
Properties:
  Property type 0 (INPUT_PROP_POINTER)"""


@case
def virtual_mouse_frames_on_the_uart(args, kit, workdir):
    with boot(kit, args, workdir) as guest:
        mouse = Background(guest, "mscmouse", f"{args.mscmouse} --output uinput {LINE}")
        node = event_node(guest)
        check_equal("name in sysfs", MOUSE_NAME,
                    guest.out(f"cat /sys/class/input/{node.split('/')[-1]}/device/name").strip())
        for name, pieces, expected in FRAME_CASES:
            evtest = Evtest(guest, node)
            for piece in pieces:
                guest.send(piece)
                time.sleep(0.15)  # a pause a packet may be cut at
            guest.wait_for(f"[ $(grep -c SYN_ /tmp/evtest.out) -ge {len(expected)} ]",
                           f"{name}: {len(expected)} frames", timeout=5.0)
            capabilities, frames = evtest.finish()
            check_equal(f"{name}: name and capabilities", CAPABILITIES, capabilities)
            check_equal(f"{name}: frames", expected, frames)
        check(mouse.alive(), f"mscmouse ended early: {mouse.stderr()}")
        check_equal("mscmouse exit status on SIGTERM", 0, mouse.stop())


# With --scroll-button the same mouse, with its wheels.
SCROLL_CAPABILITIES = CAPABILITIES.replace("""    Event code 1 (REL_Y)
""", """    Event code 1 (REL_Y)
    Event code 6 (REL_HWHEEL)
    Event code 8 (REL_WHEEL)
    Event code 11 (REL_WHEEL_HI_RES)
    Event code 12 (REL_HWHEEL_HI_RES)
""")


@case
def scroll_button_scrolls_the_virtual_mouses_wheels(args, kit, workdir):
    """--scroll-button middle on the UART: held and moved, middle scrolls
    (a wheel click and its high-resolution units down, units rightward) and
    moves nothing; pressed and released without moving it is BTN_MIDDLE."""
    with boot(kit, args, workdir) as guest:
        mouse = Background(guest, "mscmouse",
                           f"{args.mscmouse} --output uinput --scroll-button middle {LINE}")
        evtest = Evtest(guest, event_node(guest))
        pieces = [encode_packet(0, 0, MIDDLE), encode_packet(0, 20, MIDDLE),
                  encode_packet(10, 0, MIDDLE), encode_packet(0, 0),
                  encode_packet(0, 0, MIDDLE), encode_packet(0, 0)]
        for piece in pieces:
            guest.send(piece)
            time.sleep(0.15)
        guest.wait_for("grep -q 'BTN_MIDDLE), value 0' /tmp/evtest.out", "the click's release",
                       timeout=5.0)
        capabilities, frames = evtest.finish()
        check_equal("name and capabilities with a wheel", SCROLL_CAPABILITIES, capabilities)
        check_equal("frames", [["REL_WHEEL -1", "REL_WHEEL_HI_RES -160"],
                               ["REL_HWHEEL_HI_RES 80"], ["BTN_MIDDLE 1"], ["BTN_MIDDLE 0"]],
                    frames)
        check_equal("mscmouse exit status on SIGTERM", 0, mouse.stop())


# What `stty -a` shows of the line while mscmouse reads it: 1200 baud, 8N2, raw.
LINE_WORDS = ["cs8", "cstopb", "-parenb", "-icanon", "-isig", "-echo", "-opost", "-icrnl",
              "-ixon", "-istrip", "-inlcr", "-igncr"]


def uart_rx_count(guest):
    line = guest.out("grep '^1:' /proc/tty/driver/serial")
    return int(re.search(r"rx:(\d+)", line).group(1)), line


@case
def line_as_stty_and_the_uart_see_it(args, kit, workdir):
    with boot(kit, args, workdir) as guest:
        # Settings a mouse never uses, to see them come back.
        guest.out(f"chgrp dialout {LINE}; chmod 660 {LINE}; "
                  f"stty -F {LINE} 9600 cs7 parenb -cstopb icanon echo")
        before = guest.out(f"stty -F {LINE} -g").strip()
        rx_before, _ = uart_rx_count(guest)
        mouse = Background(guest, "mscmouse", f"{args.mscmouse} --output uinput --stats {LINE}")
        evtest = Evtest(guest, event_node(guest))
        stty = guest.out(f"stty -F {LINE} -a")
        check("speed 1200 baud" in stty, f"stty -a while mscmouse runs:\n{stty}")
        words = stty.replace(";", " ").split()
        missing = [word for word in LINE_WORDS if word not in words]
        check(not missing, f"stty -a lacks {missing} while mscmouse runs:\n{stty}")
        _, modem = uart_rx_count(guest)
        check("RTS" in modem and "DTR" in modem, f"DTR and RTS not raised: {modem}")

        for who, command in [("root", f"{args.mscmouse} {LINE}"),
                             ("another user", guest_image.as_guest_user(guest, args.mscmouse,
                                                                        LINE))]:
            status, output = guest.run(f"{command} 2>&1", check=False)
            check(status == 1 and f"{LINE} is busy" in output,
                  f"a second mscmouse as {who}: exit {status}, said: {output}")

        stream = (encode_packet(8, 5) + bytes([0x23]) + encode_packet(0, 0, LEFT)
                  + encode_packet(0, 0) + encode_packet(-3, 1))
        guest.send(stream)
        # The last packet's frame: mscmouse has read every byte.
        guest.wait_for("grep -q 'REL_X), value -3' /tmp/evtest.out", "the last packet", 5.0)
        evtest.stop()
        check_equal("mscmouse exit status on SIGTERM", 0, mouse.stop())
        rx_after, _ = uart_rx_count(guest)
        check_equal("bytes the UART received", 21, rx_after - rx_before)
        stats = [line for line in mouse.stderr().splitlines() if "stats for" in line]
        check_equal("stats", [f"mscmouse: stats for {LINE}: 21 bytes read, 4 packets, "
                              "1 bytes skipped while resynchronising"], stats)
        check_equal("line settings after exit", before, guest.out(f"stty -F {LINE} -g").strip())


def modem_lines(guest):
    """Which of DTR and RTS the UART drives now, as its driver lists them."""
    _, line = uart_rx_count(guest)
    return {name for name in ("RTS", "DTR") if re.search(rf"\b{name}\b", line)}


@case
def modem_lines_put_back_as_found(args, kit, workdir):
    """On a port another program keeps open, mscmouse drops DTR and RTS when
    it lets the mouse go, and its close puts them back as it found them."""
    with boot(kit, args, workdir) as guest:
        # The holder keeps the port open, so that the last close does not
        # drop the lines; its open raised them.
        holder = Background(guest, "holder", f"sleep 1000 <>{LINE}")
        guest.wait_for(holds_open(holder.pid, LINE), "the holder did not open the line")
        check_equal("modem lines before mscmouse", {"RTS", "DTR"}, modem_lines(guest))
        guest.out(f"stty -F {LINE} 9600 cs7 parenb")
        before = guest.out(f"stty -F {LINE} -g").strip()
        mouse = Background(guest, "mscmouse", f"{args.mscmouse} --output uinput {LINE}")
        guest.wait_for("grep -q reading /tmp/mscmouse.err", "mscmouse did not start", 10.0)
        check_equal("mscmouse exit status on SIGTERM", 0, mouse.stop())
        check_equal("modem lines after mscmouse", {"RTS", "DTR"}, modem_lines(guest))
        check_equal("line settings after mscmouse", before,
                    guest.out(f"stty -F {LINE} -g").strip())
        # The holder is left to the guest's end: its close, the last one,
        # hangs the port up, and that has once ended the guest's init.


@case
def port_driver_unbound_and_bound_under_reconnect(args, kit, workdir):
    with boot(kit, args, workdir) as guest:
        # The UART's own driver: the tty's device in Debian 12's kernel; since
        # 6.5 that is a serial-base port whose driver cannot be unbound, and
        # the UART is further up.
        path = guest.out(f"d=$(readlink -f /sys/class/tty/{LINE[5:]}/device); "
                         "while [ ! -e $d/driver/unbind ] && [ $d != /sys ]; do d=${d%/*}; done; "
                         "echo $d").strip()
        check(path != "/sys", f"no device above {LINE} has a driver to unbind")
        device = path.rsplit("/", 1)[1]
        driver = guest.out(f"readlink -f {path}/driver").strip()
        mouse = Background(guest, "mscmouse",
                           f"{args.mscmouse} --output uinput --reconnect {LINE}")
        node = event_node(guest)
        guest.wait_for(holds_open(mouse.pid, LINE), "mscmouse did not open the line")
        evtest = Evtest(guest, node)
        guest.send(encode_packet(0, 0, LEFT))
        guest.wait_for("grep -q 'BTN_LEFT), value 1' /tmp/evtest.out", "left press", 5.0)

        guest.out(f"echo {device} > {driver}/unbind")
        guest.wait_for("grep -q 'BTN_LEFT), value 0' /tmp/evtest.out",
                       f"left released after unbinding {device} from {driver}", 10.0)
        check(mouse.alive(), f"mscmouse ended at the unbind: {mouse.stderr()}")
        check_equal("virtual mice after the unbind", 1, input_device_count(guest))

        guest.out(f"echo {device} > {driver}/bind")
        guest.wait_for(holds_open(mouse.pid, LINE), "mscmouse did not reopen the line",
                       15.0)
        guest.send(encode_packet(5, 5))
        guest.wait_for("grep -q 'REL_X), value 5' /tmp/evtest.out", "motion after the bind", 5.0)
        _, frames = evtest.finish()
        check_equal("frames across unbind and bind",
                    [["BTN_LEFT 1"], ["BTN_LEFT 0"], ["REL_X 5", "REL_Y 5"]], frames)
        check_equal("mscmouse exit status on SIGTERM", 0, mouse.stop())
        check(f"lost {LINE}" in mouse.stderr(), f"no word of the lost line: {mouse.stderr()}")


if __name__ == "__main__":
    sys.exit(main(OPTIONS, fixture=guest_fixture))
