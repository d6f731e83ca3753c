#!/usr/bin/env python3
"""drive_tty.py [--columns N] EXPECT SEND [EXPECT SEND ...] -- COMMAND...: runs
COMMAND on a pseudo-terminal (N columns wide; else its width is unknown, 0);
each time its output shows EXPECT, types SEND (\\n for Enter, ^C for Ctrl-C).
Prints everything COMMAND wrote, then "exit N"."""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

split = sys.argv.index("--")
steps = sys.argv[1:split]
columns = 0
if steps[:1] == ["--columns"]:
    columns, steps = int(steps[1]), steps[2:]
command = sys.argv[split + 1:]
pairs = [(steps[i], steps[i + 1]) for i in range(0, len(steps), 2)]

pid, fd = pty.fork()
if pid == 0:
    # The size is set before the command starts, so that its first look sees it.
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24 if columns else 0, columns, 0, 0))
    os.execvp(command[0], command)
seen, done, pos = b"", 0, 0
deadline = time.time() + 60
while time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    at = seen.find(pairs[done][0].encode(), pos) if done < len(pairs) else -1
    if at >= 0:
        expect, send = pairs[done]
        pos = at + len(expect)
        time.sleep(0.05)
        if send == "^C":
            os.kill(pid, 2)
        else:
            os.write(fd, send.replace("\\n", "\n").encode())
        done += 1
if time.time() >= deadline:
    os.kill(pid, 9)  # stuck on a question that was never answered: fail, do not hang
_, status = os.waitpid(pid, 0)
sys.stdout.write(seen.decode(errors="replace").replace("\r", ""))
print(f"\nexit {os.waitstatus_to_exitcode(status)}")
