# SPDX-License-Identifier: MIT
"""A QEMU guest with Debian's kernel, driven through its console.

The console is the first serial port on QEMU's stdio; the test sends one
shell command at a time and reads its output up to an exit-status marker.
The second serial port (ttyS1 in the guest) and the emulated FTDI adapter
each have a Unix socket on the host, which the test writes mouse bytes into.
QEMU's monitor socket plugs the adapter in, its QMP socket out: only QMP
reports (DEVICE_DELETED) when the adapter is gone and its id and chardev
are free again.
"""

import ctypes
import json
import os
import pathlib
import re
import select
import shutil
import signal
import socket
import subprocess
import time

from guest_kit import Unavailable

BOOT_TIMEOUT = 120.0  # seconds; a TCG boot takes a few, a loaded CI machine more
COMMAND_TIMEOUT = 30.0
BYTE_SECONDS = 11 / 1200  # start bit, 8 data bits, 2 stop bits at 1200 baud

ADAPTER_SERIAL = "MSC0042"


class GuestError(AssertionError):
    pass


def _die_with_the_test():
    # Should the test itself be killed (ctest's time limit), its QEMU goes too.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


PR_SET_PDEATHSIG = 1


def qemu_binary():
    path = shutil.which("qemu-system-x86_64")
    if not path:
        raise Unavailable("qemu-system-x86_64 is not installed (Debian package qemu-system-x86)")
    return path


class Guest:
    def __init__(self, kit, initramfs, workdir, append="", usb_adapter=False,
                 adapter_at_boot=True, shares=(), memory="512M", log=print):
        self.kit = kit
        self.initramfs = initramfs
        self.workdir = pathlib.Path(workdir)
        self.append = append
        self.usb_adapter = usb_adapter
        self.adapter_at_boot = adapter_at_boot
        # (tag, host path) pairs, read-only over 9p; (tag, host path, "rw")
        # for one the guest writes.
        self.shares = shares
        self.memory = memory
        self.log = log
        self.process = None
        self.console = b""
        self.qemu_said = b""
        self.sockets = {}
        self.qmp_read = b""  # what QMP sent that is not yet taken
        self.qmp_events = []

    # Start and stop.

    def _argv(self, accel):
        w = self.workdir
        argv = [qemu_binary(), "-accel", accel, "-m", self.memory, "-smp", "1",
                "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
                "-kernel", str(self.kit.vmlinuz), "-initrd", str(self.initramfs),
                "-append", f"console=ttyS0 loglevel=1 panic=-1 {self.append}".strip(),
                "-chardev", "stdio,id=console,signal=off", "-serial", "chardev:console",
                "-chardev", f"socket,id=line,path={w}/line.sock,server=on,wait=off",
                "-serial", "chardev:line",
                "-monitor", f"unix:{w}/monitor.sock,server=on,wait=off",
                "-qmp", f"unix:{w}/qmp.sock,server=on,wait=off"]
        if accel == "kvm":
            argv += ["-cpu", "host"]
        if self.usb_adapter:
            argv += ["-chardev", f"socket,id=adapter,path={w}/adapter.sock,server=on,wait=off",
                     "-device", "qemu-xhci,id=xhci"]
            if self.adapter_at_boot:
                argv += ["-device", self.adapter_device()]
        for tag, path, *mode in self.shares:
            readonly = "" if mode == ["rw"] else ",readonly=on"
            argv += ["-fsdev", f"local,id={tag},path={path},security_model=none{readonly}",
                     "-device", f"virtio-9p-pci,fsdev={tag},mount_tag={tag}"]
        return argv

    @staticmethod
    def adapter_device():
        # Plugged in as soon as it is added, not only once the host opens its socket.
        return (f"usb-serial,id=adapter,bus=xhci.0,chardev=adapter,serial={ADAPTER_SERIAL},"
                "always-plugged=on")

    def _accel_choices(self):
        # KVM here may fail to run a stock kernel at all (an emulation
        # failure); what it did last time is kept beside the kernel.
        verdict = self.kit.root / f"kvm-{os.uname().release}-{self.kit.version}"
        if not os.access("/dev/kvm", os.R_OK | os.W_OK):
            return ["tcg"], verdict
        if verdict.exists():
            return [verdict.read_text().strip()], verdict
        return ["kvm", "tcg"], verdict

    def start(self):
        choices, verdict = self._accel_choices()
        for accel in choices:
            self.console = b""
            self.qemu_said = b""
            self.process = subprocess.Popen(self._argv(accel), stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            preexec_fn=_die_with_the_test)
            os.set_blocking(self.process.stdout.fileno(), False)
            os.set_blocking(self.process.stderr.fileno(), False)
            probing = accel == "kvm" and len(choices) > 1
            try:
                self._read_until(b"guest: ready", 10.0 if probing else BOOT_TIMEOUT)
                self.run("true")  # past the shell's banner
                if len(choices) > 1:
                    verdict.write_text(accel)
                self.log(f"guest: booted under {accel}")
                return self
            except GuestError as error:
                self.stop()
                if not probing:
                    raise
                self.log(f"guest: KVM cannot boot this kernel here ({str(error)[:200]}); "
                         "using TCG")
        raise GuestError("the guest did not boot")

    def stop(self):
        for sock in self.sockets.values():
            sock.close()
        self.sockets = {}
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # The console.

    def _read_until(self, pattern, timeout):
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            match = regex.search(self.console)
            if match:
                return match
            if self.process.poll() is not None:
                raise GuestError(f"QEMU exited with {self.process.returncode}: "
                                 f"{self._stderr()}\nconsole:\n{self._tail()}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError(f"no {pattern!r} on the console within {timeout:.0f} s; "
                                 f"QEMU said: {self._stderr()}\nconsole:\n{self._tail()}")
            ready, _, _ = select.select([self.process.stdout, self.process.stderr], [], [],
                                        min(left, 0.5))
            if self.process.stdout in ready:
                self.console += self.process.stdout.read() or b""
            if self.process.stderr in ready:
                self.qemu_said += self.process.stderr.read() or b""
                if b"emulation failure" in self.qemu_said:
                    raise GuestError(self._stderr())

    def _stderr(self):
        return self.qemu_said.decode(errors="replace").strip()[-600:]

    def _tail(self):
        return self.console[-6000:].decode(errors="replace")

    def run(self, command, timeout=COMMAND_TIMEOUT, check=True):
        """Runs one shell command line in the guest; returns (status, output)."""
        self.console = b""
        self.process.stdin.write(command.encode() + b"\necho \"@@status=$?@@\"\n")
        self.process.stdin.flush()
        match = self._read_until(rb"@@status=(\d+)@@", timeout)
        output = self.console[:match.start()].decode(errors="replace").replace("\r", "")
        status = int(match.group(1))
        if check and status != 0:
            raise GuestError(f"guest command failed with {status}: {command}\n{output}")
        return status, output

    def out(self, command, timeout=COMMAND_TIMEOUT):
        return self.run(command, timeout)[1]

    def wait_for(self, command, what, timeout=COMMAND_TIMEOUT, show=None):
        """Repeats a guest command until it succeeds; returns its output.
        SHOW names a guest file whose text a failure quotes."""
        loop = (f"i=0; until {command}; do i=$((i+1)); "
                f"[ $i -ge {int(timeout * 10)} ] && break; usleep 100000; done")
        status, output = self.run(f"{loop} >/dev/null 2>&1; {command}",
                                  timeout=timeout + COMMAND_TIMEOUT, check=False)
        if status != 0:
            shown = self.out(f"cat {show}") if show else ""
            raise GuestError(f"{what}: not within {timeout:.0f} s\n{output}{shown}")
        return output

    # The host sides of the serial lines and the monitor.

    def _socket(self, name):
        if name not in self.sockets:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.settimeout(10)
            sock.connect(str(self.workdir / f"{name}.sock"))
            self.sockets[name] = sock
        return self.sockets[name]

    def send(self, data, line="line", pace=True):
        """Writes mouse bytes into a line at the pace of a 1200-baud mouse."""
        sock = self._socket(line)
        for byte in data:
            sock.sendall(bytes([byte]))
            if pace:
                time.sleep(BYTE_SECONDS)

    def monitor(self, command, timeout=10.0):
        """One human-monitor command; returns what QEMU answered."""
        fresh = "monitor" not in self.sockets
        sock = self._socket("monitor")
        if fresh:
            self._monitor_reply(sock, timeout)  # the banner and first prompt
        sock.sendall(command.encode() + b"\n")
        return self._monitor_reply(sock, timeout)

    @staticmethod
    def _monitor_reply(sock, timeout):
        reply = b""
        deadline = time.monotonic() + timeout
        while b"(qemu)" not in reply and time.monotonic() < deadline:
            try:
                reply += sock.recv(4096)
            except socket.timeout:
                break
        return reply.decode(errors="replace")

    def qmp(self, command, timeout=10.0, **arguments):
        """One QMP command; returns its "return" value. Events that arrive
        meanwhile are kept for wait_event."""
        fresh = "qmp" not in self.sockets
        sock = self._socket("qmp")
        if fresh:
            self._qmp_message(sock, timeout)  # the greeting
            self.qmp_read = b""
            self.qmp_events = []
            self._qmp_send(sock, {"execute": "qmp_capabilities"}, timeout)
        return self._qmp_send(sock, {"execute": command, "arguments": arguments}, timeout)

    def wait_event(self, name, timeout, **data):
        """Waits for the QMP event NAME whose data holds DATA (the QMP socket
        must have been used before the event can come, e.g. by the command
        that causes it); returns its data."""
        deadline = time.monotonic() + timeout
        sock = self.sockets["qmp"]
        while True:
            for event in self.qmp_events:
                if event.get("event") == name and all(
                        event.get("data", {}).get(key) == value for key, value in data.items()):
                    self.qmp_events.remove(event)
                    return event.get("data", {})
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError(f"no QMP event {name} {data} within {timeout:.0f} s; events: "
                                 f"{[e.get('event') for e in self.qmp_events]}")
            message = self._qmp_message(sock, left)
            if "event" in message:
                self.qmp_events.append(message)

    def _qmp_send(self, sock, request, timeout):
        sock.sendall(json.dumps(request).encode() + b"\n")
        deadline = time.monotonic() + timeout
        while True:
            message = self._qmp_message(sock, max(0.0, deadline - time.monotonic()))
            if "event" in message:
                self.qmp_events.append(message)
            elif "error" in message:
                raise GuestError(f"QMP refused {request['execute']}: {message['error']}")
            elif "return" in message:
                return message["return"]

    def _qmp_message(self, sock, timeout):
        """The next whole JSON message on the QMP socket."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.qmp_read:
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError(f"QMP said nothing whole within {timeout:.0f} s: "
                                 f"{self.qmp_read[-300:]!r}")
            sock.settimeout(left)
            try:
                chunk = sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                raise GuestError(f"QEMU closed its QMP socket: {self._stderr()}")
            self.qmp_read += chunk
        line, _, self.qmp_read = self.qmp_read.partition(b"\n")
        return json.loads(line)
