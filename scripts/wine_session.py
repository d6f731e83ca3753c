"""One Wine session for the end-to-end suite and the demo: an X display
(a fresh Xvfb, or the user's own), a Wine prefix of our own with a virtual
desktop, a persistent wineserver, and a cleanup that ends all of them.

Nothing here pipes the output of a Wine program: processes that Wine starts
on the way inherit the Unix descriptors and would hold a pipe open. Every
command run here has a deadline.
"""
import os
import re
import select
import signal
import subprocess
import sys
import time

# Where Debian's fonts-wine puts Wine's own fonts.
WINE_FONTS = "/usr/share/wine/fonts"
# A line of `xwininfo -tree`: id, name, (instance class), size, place in
# its parent, place on the screen.
TREE_LINE = re.compile(r'^\s*(0x[0-9a-f]+) .*\("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)'
                       r'\+-?\d+\+-?\d+\s+\+-?\d+\+-?\d+\s*$')


def desktop_window(env):
    """The X window of Wine's virtual desktop on env's display, or None: the
    largest window of Wine's explorer.exe. (Its title changes from one Wine
    to the next: "Default - Wine desktop", "Wine Desktop".)"""
    try:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True,
                              text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return None
    found = [(int(w) * int(h), window) for window, instance, w, h in
             (m.groups() for m in map(TREE_LINE.match, tree.splitlines()) if m)
             if instance == "explorer.exe"]
    return max(found)[1] if found else None


def photograph(env, x, y, w, h, path):
    """Cuts the rectangle (desktop coordinates) from Wine's desktop window
    into path. False, with the reason printed, when that cannot be done."""
    desktop = desktop_window(env)
    if not desktop:
        print(f"wine session: no Wine desktop window on {env['DISPLAY']}", flush=True)
        return False
    try:
        subprocess.run(["import", "-window", desktop, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        path], env=env, timeout=30, check=True, stdin=subprocess.DEVNULL)
        return True
    except (subprocess.TimeoutExpired, subprocess.CalledProcessError) as error:
        print(f"wine session: {error}", flush=True)
        return False


def run_photographed(command, log, folder, env, timeout, silence=None):
    """Runs command (the end-to-end driver under Wine) with its output in the
    file log, answering each of its "shot NAME X Y W H" lines with
    folder/NAME.png, cut from Wine's desktop window on the X display (a
    capture through GDI misses pages under Wine). A shot that cannot be
    taken is not taken: the driver then fails waiting for it. The exit code,
    or None when it was killed: when it ran past timeout seconds, or, with
    silence, when its log did not grow for that many seconds (a driver that
    traces each step and bounds each wait is stuck then, where a slow one on
    a loaded machine still writes). The log then ends with why, and with the
    state of the prefix."""
    done = set()
    started = last_growth = time.time()
    size, why = 0, None
    with open(log, "w") as out:
        driver = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL)
    while driver.poll() is None:
        text = open(log, errors="replace").read()
        now = time.time()
        if len(text) != size:
            size, last_growth = len(text), now
        for line in text.splitlines():
            parts = line.split()
            if len(parts) != 6 or parts[0] != "shot" or parts[1] in done:
                continue
            name, (x, y, w, h) = parts[1], map(int, parts[2:])
            photograph(env, x, y, w, h, os.path.join(folder, name + ".png"))
            done.add(name)
        if now - started > timeout:
            why = f"it ran past its deadline of {timeout} s"
        elif silence and now - last_growth > silence:
            why = f"it wrote nothing for {silence} s"
        if why:
            break
        time.sleep(0.1)
    if driver.poll() is None:
        # What every process of the prefix was doing, taken before the kill.
        state = wine_state(env)
        driver.kill()
        driver.wait(30)
        with open(log, "a") as out:
            out.write(f"wine session: the driver was killed: {why}\n" + state)
        return None
    return driver.returncode


def wine_state(env):
    """What the processes of env's prefix are doing, as text: the Unix
    threads of each with their state, the kernel call they wait in and the
    CPU time they took in the last second (a wineserver that takes all of it
    answers no one: every Wine call of the prefix waits for it), then Wine's
    list of processes and every thread's stack (winedbg), unless the server
    does not answer."""
    report = "wine session: the state of the prefix at the deadline\n"
    before = unix_threads(env)
    time.sleep(1)
    report += "--- Unix threads (pid/tid state wchan CPU-seconds-in-the-last-second command)\n"
    for task, (state, wchan, cpu, command) in unix_threads(env).items():
        used = cpu - before[task][2] if task in before else cpu
        report += f"{task} {state} {wchan} {used:.2f}: {command}\n"
    for command in ("info process", "info thread", "bt all"):
        path = os.path.join(env["WINEPREFIX"], "winedbg.out")
        with open(path, "w") as out:
            try:
                subprocess.run(["winedbg", "--command", command], env=env, stdout=out,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=30)
                answered = True
            except subprocess.TimeoutExpired:
                out.write("(winedbg did not end within 30 s: the wineserver does not answer)\n")
                answered = False
        report += f"--- winedbg --command \"{command}\"\n" + open(path, errors="replace").read()
        if not answered:
            break
    return report


def prefix_processes(env):
    """The process numbers (as text) of the processes of env's Wine prefix,
    this one and its ancestors left out."""
    prefix = ("WINEPREFIX=" + env["WINEPREFIX"]).encode()
    ours, pid = set(), os.getpid()
    while pid > 1:
        ours.add(str(pid))
        try:
            pid = int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            break
    # A process under another root folder (a chroot holding a checkout at
    # the same path) names a prefix of the same path that is not this one.
    root = os.stat("/")
    found = []
    for pid in sorted(filter(str.isdigit, os.listdir("/proc")), key=int):
        try:
            if pid in ours or prefix not in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                continue
            theirs = os.stat(f"/proc/{pid}/root")
            if (theirs.st_dev, theirs.st_ino) == (root.st_dev, root.st_ino):
                found.append(pid)
        except OSError:
            continue
    return found


def unix_threads(env):
    """{"PID/TID": (state, kernel wait, CPU seconds, command line)} for every
    thread of the processes of env's Wine prefix."""
    threads = {}
    tick = os.sysconf("SC_CLK_TCK")
    for pid in prefix_processes(env):
        try:
            command = open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ").decode(
                errors="replace").strip()
            for tid in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
                task = f"/proc/{pid}/task/{tid}"
                stat = open(f"{task}/stat").read()
                fields = stat[stat.rindex(")") + 2:].split()
                # utime and stime, fields 14 and 15 of stat (the 12th and 13th after the name)
                cpu = (int(fields[11]) + int(fields[12])) / tick
                threads[f"{pid}/{tid}"] = (fields[0], open(f"{task}/wchan").read() or "-", cpu, command)
        except OSError:
            continue
    return threads


def windows(path):
    """The Wine path of a Linux path (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineSession:
    def __init__(self, prefix):
        self.env = dict(os.environ, WINEPREFIX=os.path.abspath(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.xvfb = None

    def use_display(self, visible):
        """The user's display when visible is asked for and it answers;
        otherwise a fresh Xvfb. True when the user's display is used."""
        if visible and os.environ.get("DISPLAY") and self.answers(["xdpyinfo"]):
            return True
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        # Xvfb writes its display number once it accepts clients.
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            if not select.select([read], [], [], max(0, deadline - time.time()))[0]:
                break
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.end_xvfb()
            sys.exit("wine session: Xvfb did not start within 30 s")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        return False

    @staticmethod
    def answers(command):
        """True when command (a quick X client) ends well within 10 s."""
        try:
            return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  stdin=subprocess.DEVNULL, timeout=10).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def quiet(self, *command, timeout=120, env=None):
        return subprocess.run(command, env=env or self.env, timeout=timeout,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

    def prepare(self, drives=None):
        """Creates the prefix when it is new (the first start takes a while),
        starts the server, sets the virtual desktop (Wine then draws frames
        and captions itself, and windows sit where the program puts them)
        and maps the given drive letters ("a:") to folders."""
        prefix = self.env["WINEPREFIX"]
        # A server left over from an earlier run would hold another display.
        self.quiet("wineserver", "-k", timeout=60)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            print("wine session: creating the Wine prefix (once)", flush=True)
            self.quiet("wineboot", "-i", timeout=300)
        self.link_wine_fonts()
        self.quiet("wineserver", "-p", timeout=30)
        self.quiet("wine", "reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d",
                   "Default", "/f")
        self.quiet("wine", "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default",
                   "/d", "1024x768", "/f")
        # The desktop process reads these when it starts: start it again.
        self.restart_server()
        for letter, folder in (drives or {}).items():
            link = os.path.join(prefix, "dosdevices", letter)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.path.abspath(folder), link)

    def link_wine_fonts(self):
        """Links Wine's own fonts (package fonts-wine: Marlett draws the
        caption buttons, MS Sans Serif and Tahoma the dialogs' texts) into
        the prefix's C:\\windows\\Fonts. Wine 10 finds them where they are
        installed; Wine 8 (Debian 12) looks only there."""
        fonts = os.path.join(self.env["WINEPREFIX"], "drive_c", "windows", "Fonts")
        if not os.path.isdir(WINE_FONTS) or not os.path.isdir(fonts):
            return
        for name in os.listdir(WINE_FONTS):
            link = os.path.join(fonts, name)
            if not os.path.lexists(link):
                os.symlink(os.path.join(WINE_FONTS, name), link)

    def restart_server(self):
        self.quiet("wineserver", "-k", timeout=60)
        self.quiet("wineserver", "-p", timeout=30)

    def end_xvfb(self):
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait(10)
            self.xvfb = None

    def cleanup(self):
        try:
            self.quiet("wineserver", "-k", timeout=60)
        finally:
            # A wineserver that was stuck leaves the prefix's other processes
            # (services.exe, explorer.exe, ...) behind when it is killed.
            for pid in prefix_processes(self.env):
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except OSError:
                    pass
            self.end_xvfb()
