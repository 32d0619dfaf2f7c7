# SPDX-License-Identifier: MIT
"""End-to-end tests of mscmouse --diagnose: each verdict on real
pseudo-terminals, driven by mscmouse-sim where a mouse is needed.

Run one case: diagnose_test.py --mscmouse PATH --sim PATH --driver-lib PATH CASE
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
from pty import openpty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from case_runner import Skip, TestFailure, case, check, main, wait_until  # noqa: E402
from pty_fixture import (LineHolder, Mouse, PtyPair, encode_packet, is_8n2, run,  # noqa: E402
                         start_mscmouse)
from mscmouse_runs import Sim  # noqa: E402

SECONDS = "1"  # short listening keeps each case to a few seconds
KEYS = ["device", "resolved", "driver", "access", "holders", "line", "listen", "protocol",
        "baud_scores", "best_baud", "verdict", "advice"]


def diagnose(args, device, *extra, prefix=(), env=None):
    """Runs --diagnose with JSON output; returns (exit code, report, stderr)."""
    command = [*prefix, args.mscmouse, "--diagnose", "--seconds", SECONDS, "--output", "json",
               *extra, device]
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=60, env=env)
    try:
        report = json.loads(result.stdout)
    except json.JSONDecodeError:
        raise TestFailure(f"{command}: not one JSON object: {result.stdout!r} {result.stderr!r}")
    missing = [key for key in KEYS if key not in report]
    check(not missing, f"{command}: keys missing {missing}: {report}")
    return result.returncode, report, result.stderr


def expect(code, report, verdict, what):
    check(report["verdict"] == verdict, f"{what}: verdict {report['verdict']}, not {verdict}: "
                                        f"{report}")
    check(code == (0 if verdict == "ok" else 1), f"{what}: exit {code} for {verdict}")
    check(report["advice"] and all(isinstance(a, str) for a in report["advice"]),
          f"{what}: no advice: {report['advice']}")


@case
def ok_for_a_mouse_systems_mouse_at_the_chosen_rate(args):
    for baud in ("1200", "9600"):
        with Sim(args.sim, "--mouse-baud", baud) as sim:
            code, report, _ = diagnose(args, sim.path, "--baud", baud)
        expect(code, report, "ok", f"mouse at {baud}")
        check(report["protocol"] == "mouse-systems", f"protocol {report['protocol']}")
        check(report["baud_scores"] is None and report["best_baud"] is None,
              f"no probe should run on a line that frames: {report}")
        listen = report["listen"]
        check(listen["bytes"] > 50 and listen["packets"] > 10 and listen["skipped"] <= 4,
              f"listen: {listen}")
        # A pseudo-terminal keeps no UART counters: null, not missing.
        check("errors" in listen and listen["errors"] is None, f"listen: {listen}")
        check(report["line"]["took"] == f"8N2 {baud}", f"line: {report['line']}")
        check(report["holders"] == [], f"holders: {report['holders']}")
        # A pseudo-terminal comes and goes with its program: no service to start.
        use = "mscmouse" + ("" if baud == "1200" else f" --baud {baud}") + f" {sim.path}"
        check(report["advice"] == [f"Use it: {use}"], f"advice: {report['advice']}")
    with Sim(args.sim) as sim:
        text = run(args.mscmouse, "--diagnose", "--seconds", SECONDS, sim.path, timeout=60)
    check(text.returncode == 0 and "verdict: ok" in text.stdout and "[FAIL]" not in text.stdout,
          f"text report: {text.stdout}")
    check("; a pseudo-terminal has no UART error counters\n" in text.stdout,
          f"text report should say what keeps no counters: {text.stdout}")
    check("move the mouse and press each button" in text.stderr, f"no prompt: {text.stderr}")


def wrong_baud(args, pairs):
    for mouse, reader in pairs:
        with Sim(args.sim, "--mouse-baud", str(mouse)) as sim:
            code, report, _ = diagnose(args, sim.path, "--baud", str(reader))
        what = f"mouse at {mouse} read at {reader}"
        expect(code, report, "wrong-baud", what)
        check(report["best_baud"] == mouse, f"{what}: best_baud {report['best_baud']}")
        scores = report["baud_scores"]
        check(sorted(int(rate) for rate in scores) ==
              [300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200],
              f"{what}: rates scored {sorted(scores)}")
        check(any(f"--baud {mouse}" in a for a in report["advice"]),
              f"{what}: advice {report['advice']}")


@case
def wrong_baud_for_a_1200_mouse_read_faster(args):
    wrong_baud(args, [(1200, 2400), (1200, 4800), (1200, 9600)])
    with Sim(args.sim, "--mouse-baud", "1200") as sim:
        text = run(args.mscmouse, "--diagnose", "--seconds", SECONDS, "--baud", "2400", sim.path,
                   timeout=60)
    out = text.stdout
    check(text.returncode == 1 and "verdict: wrong-baud" in out and
          "[FAIL] protocol: the stream looks like a Mouse Systems mouse at 1200 baud, not at "
          "the 2400 asked for" in out and "[FAIL] rates:" in out and
          "mscmouse --baud 1200 " + sim.path in out, f"text report: {out}")


@case
def wrong_baud_for_a_faster_mouse_read_at_1200(args):
    wrong_baud(args, [(2400, 1200), (4800, 1200), (9600, 1200)])


@case
def wrong_protocol_for_a_microsoft_mouse(args):
    for script in ("tour", "random"):
        with Sim(args.sim, "--protocol", "microsoft", "--script", script) as sim:
            code, report, _ = diagnose(args, sim.path)
        expect(code, report, "wrong-protocol", f"Microsoft mouse, {script}")
        check(report["protocol"] == "microsoft" and report["best_baud"] is None,
              f"{script}: {report['protocol']}, best {report['best_baud']}")
        check(any("PC or MSC" in a for a in report["advice"]), f"advice {report['advice']}")
        signs = report["microsoft_signs"]
        check(signs["identification"] and signs["framing_errors"] > 0,
              f"{script}: the \"M\" and the framing errors should show: {signs}")


@case
def ok_for_a_mouse_that_starts_late_in_the_window(args):
    # A mouse moved only at the end of the window, as a simulator on a loaded
    # machine may start: the verdict rests on a window of its stream, not on
    # what the clock left of it.
    late, packets = 0.95, 20
    with PtyPair() as pty:
        def mouse():
            wait_until(lambda: is_8n2(pty.termios(), termios.B1200), what="the line set up")
            time.sleep(late)
            for step in range(packets):
                # 1200 baud: a five-byte packet every 46 ms.
                pty.write(encode_packet(3, step % 5 - 2))
                time.sleep(0.046)
        writer = threading.Thread(target=mouse, daemon=True)
        writer.start()
        code, report, _ = diagnose(args, pty.path)
        writer.join(10)
    expect(code, report, "ok", f"a mouse starting {late} s into a {SECONDS} s window")
    check(report["listen"]["packets"] >= packets // 2 and report["baud_scores"] is None,
          f"expected most of the {packets} packets heard at 1200 and no probe: {report}")


@case
def no_data_on_a_silent_line(args):
    # Through a link, as a /dev/serial/by-id name is one.
    with PtyPair() as pty, tempfile.TemporaryDirectory() as tmp:
        link = os.path.join(tmp, "usb-Mouse_Adapter-if00-port0")
        os.symlink(pty.path, link)
        code, report, _ = diagnose(args, link)
    expect(code, report, "no-data", "silent line")
    check(report["device"] == link and report["resolved"] == pty.path,
          f"device {report['device']}, resolved {report['resolved']}")
    check(report["listen"]["bytes"] == 0 and report["protocol"] is None,
          f"listen {report['listen']}, protocol {report['protocol']}")
    check(any("DTR and RTS" in a for a in report["advice"]), f"advice {report['advice']}")


@case
def a_stop_signal_restores_the_line_and_reports_so_far(args):
    for signum in (signal.SIGINT, signal.SIGTERM):
        with PtyPair() as pty:
            before = pty.termios()
            with Mouse(args.mscmouse, "--diagnose", "--seconds", "60", pty.path) as diag:
                diag.wait_stderr("listening to")
                check(is_8n2(pty.termios(), termios.B1200),
                      f"line not set up while listening: {pty.termios()}")
                diag.signal(signum)
                code = diag.wait()
                out = "\n".join(diag.out.read_all(1.0))
            name = signal.Signals(signum).name
            check(code == 1 and "verdict: no-data" in out,
                  f"{name}: exit {code}, report {out!r}")
            check(f"{name} received" in diag.stderr_text(), diag.stderr_text())
            check(pty.termios() == before,
                  f"{name}: line not restored:\nbefore {before}\nafter  {pty.termios()}")


def stderr_on_a_terminal(command):
    """Runs command with its stderr on a new pseudo-terminal (stdout piped);
    returns (exit code, what the terminal got, stdout)."""
    master, slave = openpty()
    try:
        proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=slave)
        os.close(slave)
        slave = -1
        said = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: the last writer has closed its end
                break
            if not chunk:
                break
            said += chunk
        out = proc.stdout.read()
        proc.stdout.close()
        return proc.wait(60), said.decode("utf-8", "replace"), out.decode("utf-8", "replace")
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)


@case
def a_progress_line_while_listening_on_a_terminal_only(args):
    # (where stderr goes, the report's format, whether the line is shown)
    rows = [("a terminal", "text", True), ("a terminal", "json", False),
            ("a pipe", "text", False)]
    progress = "\r\x1b[Kmscmouse: listening at 1200 baud: "
    with Sim(args.sim, "--mouse-baud", "1200") as sim:
        for where, report, shown in rows:
            command = [args.mscmouse, "--diagnose", "--seconds", "2", "--output", report, sim.path]
            if where == "a terminal":
                code, said, out = stderr_on_a_terminal(command)
            else:
                result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                        text=True, timeout=60)
                code, said, out = result.returncode, result.stderr, result.stdout
            what = f"stderr on {where}, a {report} report"
            check(code == 0, f"{what}: exit {code}; stderr {said!r}")
            if shown:
                lines = [part for part in said.split(progress)[1:]]
                check(len(lines) >= 2 and "s left, " in lines[0] and "bytes so far" in lines[-1],
                      f"{what}: no progress line rewritten in place: {said!r}")
                # Taken away before the report, so nothing of it is left on screen.
                check(said.endswith("\r\x1b[K"), f"{what}: the last progress line stays: "
                      f"{said[-120:]!r}")
            else:
                check("\r" not in said.replace("\r\n", "\n") and "s left" not in said,
                      f"{what}: a progress line where none belongs: {said!r}")
            check(("verdict: ok" in out) if report == "text" else json.loads(out)["verdict"] == "ok",
                  f"{what}: the report is not ok: {out!r}")


@case
def busy_names_the_holder(args):
    with PtyPair() as pty, start_mscmouse(args.mscmouse, pty.path) as other:
        other.wait_ready()
        code, report, _ = diagnose(args, pty.path)
        expect(code, report, "busy", "line held by another mscmouse")
        holders = report["holders"]
        check([h["pid"] for h in holders] == [other.proc.pid],
              f"holders {holders}, expected pid {other.proc.pid}")
        check(holders[0]["command"] == "mscmouse" and "unit" in holders[0]
              and holders[0]["kind"] == "process" and holders[0]["x_server"] is None,
              f"holder {holders[0]}")
        check(any(f"kill {other.proc.pid}" in a or "systemctl stop" in a
                  for a in report["advice"]), f"advice {report['advice']}")


@case
def no_permission_for_a_user_who_may_not_open_the_line(args):
    if os.geteuid() != 0:
        raise Skip("needs root to run --diagnose as another user (nobody) on a root-owned line")
    setpriv = shutil.which("setpriv")
    if not setpriv:
        raise Skip("setpriv (util-linux) is not installed")
    # nobody cannot reach the build tree (a package build's is private), so it runs
    # copies, the driver under the name the program asks the loader for.
    with tempfile.TemporaryDirectory() as tmp, PtyPair() as pty:
        os.chmod(tmp, 0o755)
        binary = shutil.copy(args.mscmouse, tmp)
        shutil.copy(args.driver_lib, os.path.join(tmp, os.path.basename(args.driver_lib)))
        for name in os.listdir(tmp):
            os.chmod(os.path.join(tmp, name), 0o755)
        os.chown(pty.path, 0, 0)
        os.chmod(pty.path, 0o600)
        env = dict(os.environ, LD_LIBRARY_PATH=tmp)
        copy = argparse.Namespace(mscmouse=binary)
        code, report, err = diagnose(
            copy, pty.path, env=env,
            prefix=[setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"])
        expect(code, report, "no-permission", "line owned by root, mode 600, run as nobody")
        access = report["access"]
        check(access["can_open"] is False and access["owner"] == "root" and
              access["mode"] == "crw-------", f"access {access}")
        check(report["line"] is None and report["listen"] is None, f"report {report}")


@case
def not_a_tty_for_a_plain_file(args):
    with tempfile.NamedTemporaryFile() as plain:
        code, report, _ = diagnose(args, plain.name)
    expect(code, report, "not-a-tty", "plain file")
    check(report["access"] is None and report["holders"] is None, f"report {report}")


@case
def no_device_for_a_missing_path(args):
    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "ttyUSB9")
        code, report, _ = diagnose(args, missing)
        text = run(args.mscmouse, "--diagnose", missing)
    expect(code, report, "no-device", "missing path")
    check(all(report[key] is None for key in KEYS if key not in ("device", "verdict", "advice")),
          f"every other key should be null: {report}")
    check(text.returncode == 1 and f"[FAIL] path: {missing} does not exist" in text.stdout and
          "verdict: no-device" in text.stdout, f"text report: {text.stdout}")


# Names from outside: the bytes, as the text report shows them (the \xNN form)
# and as the JSON report holds them (each byte that is not UTF-8 as U+FFFD).
HOSTILE_NAMES = [
    ("escape sequence", b"m\x1b[2Jx", "m\\x1b[2Jx", "m\x1b[2Jx"),
    ("newline", b"m\nverdict: ok", "m\\x0averdict: ok", "m\nverdict: ok"),
    ("latin-1 byte", b"caf\xe9", "caf\\xe9", "caf\ufffd"),
    ("c1 control", b"m\xc2\x9b2J", "m\\xc2\\x9b2J", "m\x9b2J"),
    ("backslash", b"a\\x1b", "a\\\\x1b", "a\\x1b"),
]


def diagnose_bytes(args, device, output):
    """Runs --diagnose with a device path given as bytes; returns the result."""
    return subprocess.run([os.fsencode(args.mscmouse), b"--diagnose", b"--seconds",
                           SECONDS.encode(), b"--output", output.encode(), device],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def shown_on_a_terminal(what, stream):
    """Fails unless stream is UTF-8 holding no control character but its newlines."""
    try:
        text = stream.decode("utf-8")
    except UnicodeDecodeError as e:
        raise TestFailure(f"{what}: not UTF-8 ({e}): {stream!r}")
    raw = [c for c in text if (ord(c) < 0x20 and c != "\n") or 0x7f <= ord(c) < 0xa0]
    check(not raw, f"{what}: control characters {raw!r} reach the terminal: {stream!r}")
    return text


@case
def names_from_outside_never_reach_the_report_raw(args):
    # A symlink with the hostile name leads to a simulated mouse, one for each
    # run: the simulator ends when its reader closes the line.
    with tempfile.TemporaryDirectory() as tmp:
        for what, name, text_form, json_form in HOSTILE_NAMES:
            link = os.path.join(os.fsencode(tmp), name)
            with Sim(args.sim, "--mouse-baud", "1200") as sim:
                os.symlink(sim.path, link)
                text = diagnose_bytes(args, link, "text")
            os.unlink(link)
            out = shown_on_a_terminal(f"{what}: text report", text.stdout)
            shown_on_a_terminal(f"{what}: stderr", text.stderr)
            check(f"path: {tmp}/{text_form} -> " in out,
                  f"{what}: the path should read {text_form!r}: {out!r}")
            # The command to paste names the very bytes, in bash at least.
            use = [line for line in out.splitlines() if line.startswith("  Use it: mscmouse ")]
            check(len(use) == 1, f"{what}: no one line to use it: {out!r}")
            word = use[0][len("  Use it: mscmouse "):]
            pasted = subprocess.run(["bash", "-c", "printf %s " + word], capture_output=True,
                                    timeout=10).stdout
            check(pasted == link, f"{what}: {word!r} pasted names {pasted!r}, not {link!r}")
            with Sim(args.sim, "--mouse-baud", "1200") as sim:
                os.symlink(sim.path, link)
                result = diagnose_bytes(args, link, "json")
            os.unlink(link)
            try:
                report = json.loads(result.stdout.decode("utf-8"))
            except ValueError as e:
                raise TestFailure(f"{what}: not a JSON report ({e}): {result.stdout!r} "
                                  f"{result.stderr!r}")
            check(report["device"] == f"{tmp}/{json_form}",
                  f"{what}: device {report['device']!r}, expected {tmp}/{json_form!r}")
            check(report["verdict"] == "ok" and result.returncode == 0,
                  f"{what}: exit {result.returncode}, verdict {report['verdict']}")


@case
def process_names_from_outside_never_reach_the_report_raw(args):
    with PtyPair() as pty:
        with LineHolder(pty.path, b"plainholder"):
            plain = diagnose(args, pty.path)
        for what, name, text_form, json_form in HOSTILE_NAMES:
            if b"\n" in name:
                continue  # /proc/PID/comm is read to its newline: the name shows cut short
            with LineHolder(pty.path, name):
                text = diagnose_bytes(args, os.fsencode(pty.path), "text")
                out = shown_on_a_terminal(f"{what}: text report", text.stdout)
                check(f"({text_form}" in out, f"{what}: the holder should read {text_form!r}: "
                      f"{out!r}")
                code, report, _ = diagnose(args, pty.path)
                commands = [h["command"] for h in report["holders"]]
                check(commands == [json_form], f"{what}: holders {commands}, not [{json_form!r}]")
                check((code, report["verdict"]) == (plain[0], plain[1]["verdict"]),
                      f"{what}: exit {code}, verdict {report['verdict']}; a plain name gives "
                      f"exit {plain[0]}, verdict {plain[1]['verdict']}")


@case
def scan_without_a_device_lists_the_machines_lines(args):
    # Whatever this machine has: every ttyS listed has a UART behind it, the
    # kernel's console is never listened to, and the exit says whether a
    # mouse was heard. The kernel tests scan lines with a mouse on one.
    result = subprocess.run([args.mscmouse, "--diagnose", "--seconds", SECONDS, "--output",
                             "json"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=120)
    try:
        scan = json.loads(result.stdout)
    except json.JSONDecodeError:
        raise TestFailure(f"not one JSON object: {result.stdout!r} {result.stderr!r}")
    check(sorted(scan) == ["lines", "mice"], f"keys {sorted(scan)}: {scan}")
    for line in scan["lines"]:
        kernel = line["kernel"]
        check(line["port"] in ("uart", "usb-serial", "cdc-acm"), f"{kernel}: port {line}")
        if line["port"] == "uart":
            with open(f"/sys/class/tty/{kernel}/type") as port_type:
                check(port_type.read().strip() != "0", f"{kernel} has no UART but is listed")
        if line["console"]:
            check(line["diagnosis"] is None, f"the console {kernel} was listened to: {line}")
        else:
            check(line["diagnosis"]["device"] == line["device"], f"{kernel}: {line}")
    check(result.returncode == (0 if scan["mice"] else 1),
          f"exit {result.returncode} with mice {scan['mice']}")
    text = run(args.mscmouse, "--diagnose", "--seconds", SECONDS)
    check(text.stdout.startswith("mscmouse --diagnose: "), f"text report: {text.stdout!r}")


@case
def usage_errors_exit_2(args):
    for argv in (["--diagnose", "--output", "x11"], ["--diagnose", "--output", "x11", "/dev/null"],
                 ["--seconds", "2", "/dev/null"]):
        result = run(args.mscmouse, *argv)
        check(result.returncode == 2, f"{argv}: exit {result.returncode}, {result.stderr}")


if __name__ == "__main__":
    sys.exit(main(["--mscmouse", "--sim", "--driver-lib"]))
