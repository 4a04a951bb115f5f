#!/usr/bin/python3
"""The headless station over the serial driver, with adapters plugged in and out at
run time: `t728k-flash --watch --log` runs in an empty umockdev testbed while this
script adds FTDI adapters on USB ports (with their uevents) and plays a good boot
loader on each one's tty:

- an adapter on port 1-2.4 (location 0x124, from its device's sysfs name): its module
  is flashed once and not again while it stays; the result line and the run's record
  name the port "1-2.4";
- a second one on 1-2.1, one port over on the same hub: flashed too, and the listing
  shows both ports;
- a third one on 2-1 whose line another process holds (by its UUCP lock file): the run
  fails with "NoOpenDvc", the station names the holder, nothing is sent;
- the first one unplugged, then plugged in again on another ttyUSB: the same port,
  flashed again;
- an adapter the station does not take plugged in and out over and over ahead of the
  others in the listing: no module that stays is flashed again;
- SIGINT: the station ends with exit status 130 and the totals, every line released
  (no lock file left, none while the station waits either).
The runs' records name each port and node.

    station-watch.py T728K_FLASH

Each wait has a deadline, so a fault fails the run instead of hanging it.
"""
import hashlib
import json
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from testbed import PAGE_SIZE, POLL_INTERVAL, UMockdev, environment, fail, play_boot_loader, wait_quiet, with_preload

# For any step: a run takes a little over the program's read time-out (2 s), for which it
# drains the line before the read-back.
PATIENCE = 20.0
# Several of the station's listing polls (one each 100 ms, a listing taking a while under
# the testbed's preload and a sanitizer): long enough for it to start a second run if it
# were to, and for it to see a port go empty (a replug within a poll goes unseen).
SETTLING = 0.5
UNPLUGGED = 2.0
IMAGE = os.urandom(2 * PAGE_SIZE + 100)  # two pages and the short last part that is never sent
EXIT_INTERRUPTED = 130
CHURNS = 10  # each on a node of its own, ttyUSB0 to ttyUSB9
CHURN_PAUSE = 0.02


def adapter(port, serial, tty, devnum, product):
    """An FTDI adapter on the USB port PORT ("1-2.4") with its tty, as umockdev-record writes
    it: its sysfs paths from the USB device down to the tty, and its description."""
    bus, chain = port.split("-")
    levels = chain.split(".")
    hubs = "".join(f"{bus}-{'.'.join(levels[:depth])}/" for depth in range(1, len(levels)))
    device = f"/sys/devices/pci0000:00/0000:00:14.0/usb{bus}/{hubs}{port}"
    paths = [device, f"{device}/{port}:1.0", f"{device}/{port}:1.0/{tty}", f"{device}/{port}:1.0/{tty}/tty/{tty}"]
    usb_node = f"bus/usb/{int(bus):03}/{devnum:03}"
    product_line = f"A: product={product}\n" if product else ""
    return paths, f"""P: {paths[0].removeprefix("/sys")}
N: {usb_node}
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DEVNAME=/dev/{usb_node}
E: ID_VENDOR_ID=0403
E: ID_MODEL_ID=6001
E: ID_SERIAL_SHORT={serial}
A: idVendor=0403
A: idProduct=6001
{product_line}A: serial={serial}
A: busnum={bus}
A: devnum={devnum}
A: devpath={chain}

P: {paths[1].removeprefix("/sys")}
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=ftdi_sio

P: {paths[2].removeprefix("/sys")}
E: SUBSYSTEM=usb-serial
E: DRIVER=ftdi_sio

P: {paths[3].removeprefix("/sys")}
N: {tty}
E: SUBSYSTEM=tty
E: DEVNAME=/dev/{tty}
E: MAJOR=188
E: MINOR={tty.removeprefix("ttyUSB")}
"""


class Testbed:
    """The emulated USB hardware: adapters plugged in and out as the kernel does it, a
    uevent for each of their devices, and the far end of each one's tty."""

    def __init__(self):
        self.testbed = UMockdev.Testbed.new()
        self.adapters = {}  # by port: the sysfs paths and the far end of the tty
        self.devnum = 10

    def plug(self, port, serial, tty, product="Zelkoran PortLink"):
        self.devnum += 1
        paths, description = adapter(port, serial, tty, self.devnum, product)
        self.testbed.add_from_string(description)
        for path in paths:
            self.testbed.uevent(path, "add")
        far_end = self.testbed.get_dev_fd(f"/dev/{tty}")
        self.adapters[port] = (paths, far_end)
        return far_end

    def plug_held(self, port, serial, tty, lock_folder):
        """An adapter whose line a process holds already, by the UUCP lock file: the holder."""
        holder = LineHolder(lock_folder / f"LCK..{tty}")
        self.plug(port, serial, tty)
        return holder

    def far_end(self, port):
        return self.adapters[port][1]

    def unplug(self, port):
        """Removes the devices from the tty up: removing the USB device alone would leave its
        interface's and tty's links in /sys/bus and /sys/class, and the port could not take an
        adapter again. The tty's node name cannot (the testbed keeps it), so a replug gets
        another ttyUSB, as it may on a real machine."""
        paths, far_end = self.adapters.pop(port)
        for path in reversed(paths):
            self.testbed.uevent(path, "remove")
            self.testbed.remove_device(path)
        os.close(far_end)  # the testbed does not hang the tty up


class LineHolder:
    """A process (sleep) named in a line's UUCP lock file, as a terminal program holds a line."""

    def __init__(self, lock_file):
        self.process = subprocess.Popen(["sleep", str(PATIENCE * 3)])
        self.pid = self.process.pid
        self.lock_file = lock_file
        lock_file.write_text(f"{self.pid:10d}\n")

    def release(self):
        self.lock_file.unlink()
        self.process.kill()
        self.process.wait()


class Watch:
    """t728k-flash --watch in the testbed: its result lines as they come."""

    def __init__(self, program, testbed, work):
        self.errors = open(work / "errors", "w+")
        self.run = subprocess.Popen([program, "--watch", "--log", "runs.jsonl"], cwd=work,
                                    env=environment(testbed, program, work / "locks"), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=self.errors, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.run.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def said(self):
        self.errors.seek(0)
        return self.errors.read()

    def wait_for_errors(self, text):
        deadline = time.monotonic() + PATIENCE
        while text not in self.said():
            if time.monotonic() > deadline or self.run.poll() is not None:
                fail(f"the station did not say {text!r}; it said {self.said()!r}")
            time.sleep(0.01)

    def next_line(self, what):
        try:
            line = self.lines.get(timeout=PATIENCE)
        except queue.Empty:
            fail(f"no line for {what} within {PATIENCE} s; the station said {self.said()!r}")
        if line is None:
            fail(f"the station ended (status {self.run.wait()}) before {what}; it said {self.said()!r}")
        return line

    def expect_no_line(self, why, seconds=SETTLING):
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            return
        fail(f"{why}, but the station printed {line!r}")

    def expect_flashed(self, port, serial):
        line = self.next_line(f"the module on {port}")
        if not re.fullmatch(rf"{re.escape(port)}  {serial}  flashed  Memory Flashed  [0-9.]+ s", line):
            fail(f"the module on {port} ({serial}) ended as {line!r}")


def listed_ports(program, testbed, work):
    """Each listed adapter's port and node, as `--list --json` gives them in the testbed."""
    listing = subprocess.run([program, "--list", "--json"], env=environment(testbed, program, work / "locks"),
                             capture_output=True, text=True, timeout=PATIENCE)
    if listing.returncode != 0:
        fail(f"--list ended with {listing.returncode}: {listing.stderr!r}")
    return [(adapter["port"], adapter["node"]) for adapter in map(json.loads, listing.stdout.splitlines())]


def main():
    with_preload()
    program = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        (work / "locks").mkdir()
        (work / "T728K_01.ccy").write_bytes(IMAGE)
        hardware = Testbed()
        watch = Watch(program, hardware.testbed, work)
        watch.wait_for_errors("waiting for adapters")
        deadline = lambda: time.monotonic() + PATIENCE  # noqa: E731

        first = hardware.plug("1-2.4", "PL0124", "ttyUSB10")
        play_boot_loader(first, IMAGE, deadline())
        watch.expect_flashed("1-2.4", "PL0124")

        second = hardware.plug("1-2.1", "PL0121", "ttyUSB11")
        play_boot_loader(second, IMAGE, deadline())
        watch.expect_flashed("1-2.1", "PL0121")
        wait_quiet(first, SETTLING)
        watch.expect_no_line("both modules stay plugged in after their runs")
        if (ports := listed_ports(program, hardware.testbed, work)) != [("1-2.4", "/dev/ttyUSB10"), ("1-2.1", "/dev/ttyUSB11")]:
            fail(f"the listing gives the ports and nodes {ports}")
        if held := os.listdir(work / "locks"):
            fail(f"the station holds lines it is done with: {held}")

        held = hardware.plug_held("2-1", "PL0021", "ttyUSB13", work / "locks")
        line = watch.next_line("the module on 2-1")
        if not re.fullmatch(r"2-1  PL0021  failed  NoOpenDvc  [0-9.]+ s", line):
            fail(f"the module on the held line ended as {line!r}")
        watch.wait_for_errors(f"2-1: ttyUSB13 (PL0021) is in use by process {held.pid} (sleep)")
        wait_quiet(hardware.far_end("2-1"), SETTLING)
        held.release()

        hardware.unplug("1-2.4")
        watch.expect_no_line("the adapter on 1-2.4 was unplugged after its run", UNPLUGGED)
        again = hardware.plug("1-2.4", "PL0124", "ttyUSB15")
        play_boot_loader(again, IMAGE, deadline())
        watch.expect_flashed("1-2.4", "PL0124")

        # An adapter the station does not take (no product string) plugged in and out ahead of
        # the others in node order, over and over: their listing indexes shift under the polls.
        for churn in range(CHURNS):
            hardware.plug("1-5", "FT0005", f"ttyUSB{churn}", product=None)
            time.sleep(CHURN_PAUSE)
            hardware.unplug("1-5")
            time.sleep(CHURN_PAUSE)
        watch.expect_no_line("the modules stayed plugged in while another adapter came and went")
        for port in ("1-2.4", "1-2.1", "2-1"):
            wait_quiet(hardware.far_end(port), POLL_INTERVAL)

        watch.run.send_signal(signal.SIGINT)
        totals = watch.next_line("the totals")
        if not totals.startswith("totals: 3 flashed, 1 failed, yield 75.0 %"):
            fail(f"the station ended with {totals!r}")
        try:
            status = watch.run.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            watch.run.kill()
            fail(f"the station still runs {PATIENCE} s after SIGINT")
        if status != EXIT_INTERRUPTED:
            fail(f"exit status {status}, expected {EXIT_INTERRUPTED}; the station said {watch.said()!r}")
        if held := os.listdir(work / "locks"):
            fail(f"left in the lock folder: {held}")

        records = [json.loads(line) for line in (work / "runs.jsonl").read_text().splitlines()]
        runs = [(r["port"], r["adapter"]["serial"], r["adapter"]["node"], r["result"]) for r in records]
        expected = [("1-2.4", "PL0124", "/dev/ttyUSB10", "flashed"), ("1-2.1", "PL0121", "/dev/ttyUSB11", "flashed"),
                    ("2-1", "PL0021", "/dev/ttyUSB13", "failed"), ("1-2.4", "PL0124", "/dev/ttyUSB15", "flashed")]
        if runs != expected:
            fail(f"the records hold the runs {runs}, expected {expected}")
        if any(r["image"]["sha256"] != hashlib.sha256(IMAGE).hexdigest() for r in records):
            fail("a record names another image")
    print("PASSED (station-watch): 1-2.4, 1-2.1 and 1-2.4 again flashed once each, 2-1 held by another process "
          "and named; exit status 130, every line released")


if __name__ == "__main__":
    main()
