"""One Wine session for the end-to-end suite and the demo: an X display
(a fresh Xvfb, or the user's own), a Wine prefix of our own with a virtual
desktop, a persistent wineserver, and a cleanup that ends all of them.

Nothing here pipes the output of a Wine program: processes that Wine starts
on the way inherit the Unix descriptors and would hold a pipe open.
"""
import os
import subprocess
import sys
import time


def run_photographed(command, log, folder, env, timeout):
    """Runs command (the end-to-end driver under Wine) with its output in the
    file log, answering each of its "shot NAME X Y W H" lines with
    folder/NAME.png, cut from Wine's desktop window on the X display (a
    capture through GDI misses pages under Wine). The exit code, or None
    when it ran past timeout seconds and was killed."""
    done = set()
    deadline = time.time() + timeout
    with open(log, "w") as out:
        driver = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.STDOUT)
    while driver.poll() is None and time.time() < deadline:
        for line in open(log, errors="replace").read().splitlines():
            parts = line.split()
            if len(parts) != 6 or parts[0] != "shot" or parts[1] in done:
                continue
            name, (x, y, w, h) = parts[1], map(int, parts[2:])
            subprocess.run(["import", "-window", "Default - Wine desktop", "-crop",
                            f"{w}x{h}+{x}+{y}", "+repage", os.path.join(folder, name + ".png")],
                           env=env, check=True)
            done.add(name)
        time.sleep(0.1)
    if driver.poll() is None:
        driver.kill()
        driver.wait()
        return None
    return driver.returncode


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
        if visible and os.environ.get("DISPLAY") and subprocess.run(
                ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return True
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            sys.exit("wine session: Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        return False

    def quiet(self, *command, timeout=120, env=None):
        return subprocess.run(command, env=env or self.env, timeout=timeout,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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
        subprocess.Popen(["wineserver", "-p"], env=self.env).wait(30)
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

    def restart_server(self):
        self.quiet("wineserver", "-k", timeout=60)
        subprocess.Popen(["wineserver", "-p"], env=self.env).wait(30)

    def cleanup(self):
        self.quiet("wineserver", "-k", timeout=60)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(10)
