#!/usr/bin/python3
"""An adapter unplugged in the middle of the upload: t728k-flash runs in an umockdev
testbed of adapters.umockdev while this script plays the boot loader on the far end
of ttyUSB0, acknowledges two pages and, during the third, removes the adapter from
the testbed. The run must fail with the driver's error (well before the read
time-out), exit 1, leave one failed result and release the line (no lock file).

    unplug.py T728K_FLASH

Removing a device from the testbed takes its sysfs entry and /dev node away, but its
tty (a pty) does not hang up as an unplugged adapter's does: the far end is closed
here as well, which hangs the line up.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from testbed import PAGE_SIZE, UMockdev, environment, fail, read_exactly

DATABASE = Path(__file__).resolve().parent / "adapters.umockdev"
ADAPTER = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3"  # PL0001, ttyUSB0
PAGES = 4
PAGES_ACKNOWLEDGED = 2
READ_TIMEOUT = 2.0  # the program's read time-out, in seconds
FRAME_BYTES = 2 * PAGE_SIZE + 2  # a page's hex digits and its checksum


def main():
    program = os.path.realpath(sys.argv[1])
    work = Path(tempfile.mkdtemp())
    (work / "locks").mkdir()
    (work / "T728K_01.ccy").write_bytes(os.urandom(PAGES * PAGE_SIZE))

    testbed = UMockdev.Testbed.new()
    testbed.add_from_file(str(DATABASE))
    far_end = testbed.get_dev_fd("/dev/ttyUSB0")
    run = subprocess.Popen([program, "--json", "--quiet", "--serial", "PL0001"], cwd=work,
                           env=environment(testbed, program, work / "locks"),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    deadline = time.monotonic() + 30
    if read_exactly(far_end, 6, deadline) != b"MyBoot":
        fail("the program did not wake the boot loader")
    os.write(far_end, b"T728K1")
    read_exactly(far_end, 6, deadline)  # the page count
    os.write(far_end, b"O")
    for _ in range(PAGES_ACKNOWLEDGED):
        read_exactly(far_end, FRAME_BYTES, deadline)
        os.write(far_end, b"O")
    read_exactly(far_end, FRAME_BYTES // 2, deadline)

    testbed.remove_device(ADAPTER)
    os.close(far_end)
    unplugged = time.monotonic()
    try:
        output, errors = run.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        run.kill()
        fail("the program still runs 30 s after the unplug")
    took = time.monotonic() - unplugged

    results = [json.loads(line) for line in output.splitlines()]
    if run.returncode != 1 or len(results) != 1:
        fail(f"exit status {run.returncode}, results {output!r}, errors {errors!r}")
    result = results[0]
    if result["result"] != "failed" or result["status"] not in ("BootError3", "BootError4"):
        fail(f"the run ended as {result['result']} with status {result['status']!r}")
    if took >= READ_TIMEOUT:
        fail(f"the run ended {took:.2f} s after the unplug: it waited for the time-out instead of the driver's error")
    if list((work / "locks").iterdir()):
        fail("the line's lock file is left")
    print(f"PASSED (unplug): {result['status']}, message {result['message']!r}, {took:.3f} s after the unplug")


if __name__ == "__main__":
    main()
