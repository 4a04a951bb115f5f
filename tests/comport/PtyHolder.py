"""Plays an adapter on a pseudo-terminal for the COM-port check under wine.

Links the terminal's slave side to the given path (wine's dosdevices/com5), then
answers every chunk of bytes with "<speed> <bytes>" (the line speed the driver set,
from the shared termios), and hangs up once it has been sent "hangup".
"""
import os
import pty
import select
import sys
import termios

SPEEDS = {getattr(termios, name): int(name[1:]) for name in dir(termios) if name[:1] == "B" and name[1:].isdigit()}


def main(link: str) -> None:
    master, slave = pty.openpty()
    os.symlink(os.ttyname(slave), link)
    print("ready", flush=True)
    while select.select([master], [], [], 60)[0]:
        chunk = os.read(master, 4096)
        if chunk == b"hangup":
            break
        speed = SPEEDS.get(termios.tcgetattr(master)[5], 0)
        os.write(master, b"%d %s" % (speed, chunk))
    os.close(master)
    os.close(slave)


if __name__ == "__main__":
    main(sys.argv[1])
