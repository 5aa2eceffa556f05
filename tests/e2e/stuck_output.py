#!/usr/bin/env python3
"""Runs a program with its standard output full and never read.

    stuck_output.py pty|pipe PROGRAM [ARGS...]

pty: a pseudo-terminal nobody reads (a hung terminal emulator, Ctrl-S);
pipe: a pipe whose reader is alive but never reads (a paused `less`). The
output is filled before the program starts, then left blocking as a terminal
or pipe is; the reading side is held open by the program itself and never
read, so the output stays stuck for the program's whole life.
"""
import fcntl
import os
import sys
import time
import tty

kind, argv = sys.argv[1], sys.argv[2:]
if kind == "pty":
    reader, writer = os.openpty()
    tty.setraw(writer)
else:
    reader, writer = os.pipe()
flags = fcntl.fcntl(writer, fcntl.F_GETFL)
fcntl.fcntl(writer, fcntl.F_SETFL, flags | os.O_NONBLOCK)
# A terminal moves what it holds on to its reader's buffer a moment later,
# which makes room again: full means a byte is refused after a pause too.
for _ in range(50):
    took = 0
    try:
        while True:
            took += os.write(writer, b"#" * 512)
    except BlockingIOError:
        pass
    if took == 0:
        break
    time.sleep(0.05)
else:
    sys.exit("stuck_output.py: the output keeps taking bytes")
fcntl.fcntl(writer, fcntl.F_SETFL, flags)
os.dup2(writer, 1)
os.close(writer)
os.set_inheritable(reader, True)
os.execvp(argv[0], argv)
