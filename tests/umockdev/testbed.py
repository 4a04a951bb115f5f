"""The runs on emulated USB hardware driven from Python through umockdev's testbed API
(GObject introspection): the program's environment in a testbed, and the boot loader
played on the far end of an adapter's tty, byte for byte.

The testbed's API sets UMOCKDEV_DIR in the C library's environment only, not in
os.environ: a program started here gets the testbed's environment from environment().
"""
import errno
import os
import select
import subprocess
import sys
import time
from pathlib import Path

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402,F401  (the scripts' testbed)

PAGE_SIZE = 256
POLL_INTERVAL = 0.01
PRELOAD = "libumockdev-preload.so.0"


def fail(text):
    print(f"FAILED ({Path(sys.argv[0]).stem}): {text}", file=sys.stderr)
    sys.exit(1)


def read_exactly(fd, count, deadline):
    """COUNT bytes the program writes on the line whose far end is FD, or a failure at DEADLINE."""
    data = b""
    while len(data) < count:
        if time.monotonic() > deadline:
            fail(f"the program wrote {data!r}, then nothing for too long")
        if not select.select([fd], [], [], POLL_INTERVAL)[0]:
            continue
        try:
            data += os.read(fd, count - len(data))
        except OSError as error:  # EIO: the program does not have the line open
            if error.errno != errno.EIO:
                raise
            time.sleep(POLL_INTERVAL)
    return data


def wait_quiet(fd, seconds):
    """Fails when the program writes anything on the line whose far end is FD within SECONDS."""
    until = time.monotonic() + seconds
    while (left := until - time.monotonic()) > 0:
        if not select.select([fd], [], [], min(left, POLL_INTERVAL))[0]:
            continue
        try:
            data = os.read(fd, PAGE_SIZE)
        except OSError as error:  # EIO: the line is closed, so nothing comes
            if error.errno != errno.EIO:
                raise
            time.sleep(POLL_INTERVAL)
            continue
        fail(f"the program wrote {data!r} on a line it was done with")


def with_preload():
    """Runs this script again under umockdev's preload library unless it runs so already:
    the testbed's uevents find their device through libudev, which only the preload
    points at the testbed's sysfs."""
    if PRELOAD not in os.environ.get("LD_PRELOAD", "").split(":"):
        os.execve(sys.executable, [sys.executable, *sys.argv], dict(os.environ, LD_PRELOAD=PRELOAD))


def sanitizer_runtime(program):
    """An instrumented program needs its sanitizer runtime ahead of umockdev's preload library."""
    linked = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return [line.split()[2] for line in linked.splitlines() if "libasan" in line or "libubsan" in line]


def environment(testbed, program, lock_folder):
    """The environment for PROGRAM in TESTBED over the serial driver, its line locks in LOCK_FOLDER."""
    in_testbed = dict(os.environ, UMOCKDEV_DIR=testbed.get_root_dir(), T728K_LOCK_DIR=str(lock_folder),
                      LD_PRELOAD=":".join(sanitizer_runtime(program) + [PRELOAD]))
    in_testbed.pop("T728K_PORTS", None)
    return in_testbed


def _hex_frame(data):
    """DATA in hex digits, then the two's complement of its 8-bit sum."""
    return (data.hex() + f"{-sum(data) & 0xFF:02x}").encode()


def boot_loader_exchange(image):
    """What the program writes to a good boot loader taking IMAGE's whole pages, and what it answers."""
    pages = len(image) // PAGE_SIZE
    exchange = [(b"MyBoot", b"T728K1"), (_hex_frame(pages.to_bytes(2, "big")), b"O")]
    exchange += [(_hex_frame(image[page * PAGE_SIZE:(page + 1) * PAGE_SIZE]), b"O") for page in range(pages)]
    exchange.append((b"R", image[:pages * PAGE_SIZE].hex().encode()))
    return exchange


def play_boot_loader(fd, image, deadline):
    """A good boot loader on the far end FD of a line, taking IMAGE: fails on the first byte it does not expect."""
    for expected, answer in boot_loader_exchange(image):
        written = read_exactly(fd, len(expected), deadline)
        if written != expected:
            at = next(i for i, (a, b) in enumerate(zip(written, expected)) if a != b)
            fail(f"the program wrote {written[at:at + 16]!r} at byte {at} of a frame, expected {expected[at:at + 16]!r}")
        os.write(fd, answer)
