#!/usr/bin/env python3
"""Runs the wizard's end-to-end scenarios under Wine.

Prepares, once for the whole suite, one Xvfb display, one Wine prefix (below
the build folder) and the fixture packages; then runs the test driver once
per scenario, each with a deadline, and cleans up (wineserver -k, Xvfb) at
the end whatever happened. Exit code 0 when every scenario passed. A
screenshot that a scenario takes (damaged-package: its damage report) is
saved as NAME.png in the suite's folder, BUILD/e2e.

The packages, multi-volume sets included, are made with the native ksfx
from ZIP archives written by Python's zipfile and Info-ZIP zip (for the
encrypted entries), and for the names that are not ASCII, from the archives
of tests/support/unicode_archives.py with the names each must get on Windows.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from wine_session import WineSession, run_photographed, windows  # noqa: E402

SCENARIOS = ["manifest", "full-run", "destination", "keys", "abort", "close-mid-run",
             "overwrite-progress", "password", "password-long-name", "retry",
             "multi-volume", "floppy", "dll-planting", "damaged-package", "console-tool",
             "unicode-names", "unicode-questions", "console-unicode", "signed",
             "packed-folder", "unicode-destination", "aes-password"]
# The packages run with switches (unattended_scenarios.cpp).
SCENARIOS += ["switch-help", "silent", "passive", "destination-switch", "run-wait", "bad-switches",
              "windows-names", "aes-silent"]
# Packages past the 32-bit limits, run with /S (large_packages).
SCENARIOS += ["large-packages"]
# The installer packages (installer_scenarios.cpp).
SCENARIOS += ["temp-silent", "temp-wizard", "temp-damaged", "admin", "launch-arguments",
              "installer-refusals"]
PASSWORD = "kestrune"
# A password beyond any ANSI code page but the Greek one (aes-greek.exe).
GREEK_PASSWORD = "\u03ba\u03bb\u03b5\u03b9\u03b4\u03af"
# A scenario's driver is stopped when it writes nothing for SILENCE_SECONDS:
# it traces each step and every wait of its own ends within 30 s, so it is
# stuck then. A slow run on a loaded machine goes on (unicode-names, 14
# packages, takes 15 s alone and over a minute under load), up to
# SCENARIO_SECONDS in all.
SILENCE_SECONDS = 120
SCENARIO_SECONDS = 900
PLANTED = ["version.dll", "uxtheme.dll", "dwmapi.dll", "cryptbase.dll", "propsys.dll"]
# Wine prefers its own DLLs; for the planting scenario it is told to take
# dwmapi, cryptbase and propsys from the search path first, as Windows does
# for DLLs that are not KnownDLLs. (version and uxtheme stay Wine's own: Wine
# loads them as imports of its own system DLLs before the program runs, which
# no program can steer.) Read at process start from the Unix environment, so
# it is set for the driver and everything it starts.
SCENARIO_ENV = {"dll-planting": {"WINEDLLOVERRIDES": "mscoree,mshtml=;dwmapi,cryptbase,propsys=n,b"}}


END_SIGNATURE = b"PK\x05\x06"
LOCAL_SIGNATURE = b"PK\x03\x04"
LOCAL_HEADER_SIZE = 30
# A continuation volume's data follows its 28,672-byte prefix and the
# 4-byte size of the entry data carried over from the volume before.
VOLUME_DATA_START = 28676


def whole_entry(volume, names):
    """The name and offset of the first entry of names whose local header,
    name, extra field and data all lie in the data of the continuation
    volume, ending before the volume does."""
    data = open(volume, "rb").read()
    at = data.find(LOCAL_SIGNATURE, VOLUME_DATA_START)
    while 0 <= at <= len(data) - LOCAL_HEADER_SIZE:
        flags, = struct.unpack_from("<H", data, at + 6)
        size, = struct.unpack_from("<I", data, at + 18)
        name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
        name = data[at + LOCAL_HEADER_SIZE:at + LOCAL_HEADER_SIZE + name_length].decode("cp437")
        # Bit 3: the sizes follow the data, the header's are zero.
        end = at + LOCAL_HEADER_SIZE + name_length + extra_length + size
        if name in names and not flags & 8 and end < len(data):
            return name, at
        at = data.find(LOCAL_SIGNATURE, at + 1)
    sys.exit(f"e2e: {volume} holds no whole entry")


def write_summary(archive, path):
    """The Welcome page's line for a single-volume package of archive."""
    with zipfile.ZipFile(archive) as z:
        entries = z.infolist()
    open(path, "w").write(f"This archive contains {len(entries)} file(s) totaling "
                          f"{sum(i.file_size for i in entries):,} bytes")


def dos_time(date_time):
    y, mo, d, h, mi, s = date_time
    return (y - 1980) << 9 | mo << 5 | d, h << 11 | mi << 5 | s // 2


class Suite:
    def __init__(self, args):
        self.args = args
        self.root = os.path.abspath(os.path.join(args.build, "e2e"))
        self.fixtures = os.path.join(self.root, "fixtures")
        self.work = os.path.join(self.root, "work")
        self.ksfx = os.path.join(args.source, "build", "native", "ksfx")
        self.wine = WineSession(os.path.join(self.root, "prefix"))
        self.env = self.wine.env

    # Fixtures -------------------------------------------------------------

    def path(self, *names):
        return os.path.join(self.fixtures, *names)

    def payload_zip(self, name, files, folders=(), encrypted=()):
        """Writes payload files under fixtures/NAME and NAME.zip: files is a
        list of (name, bytes, method, DOS attributes); folders are folder
        entries; the encrypted ones among files go in first, by zip -P. Also writes NAME.list (name, attributes, date, time)."""
        base = self.path(name)
        os.makedirs(base, exist_ok=True)
        archive = base + ".zip"
        stamp = (2021, 6, 15, 13, 45, 30)
        for entry, data, *_ in files:
            os.makedirs(os.path.dirname(os.path.join(base, entry)), exist_ok=True)
            open(os.path.join(base, entry), "wb").write(data)
        # The encrypted entries come first, the others are appended.
        if encrypted:
            subprocess.run(["zip", "-q", "-P", PASSWORD, archive, *encrypted], cwd=base, check=True,
                           timeout=60)
        with zipfile.ZipFile(archive, "a" if encrypted else "w") as z:
            for folder in folders:
                info = zipfile.ZipInfo(folder, stamp)
                info.external_attr = 0x10
                info.create_system = 0
                z.writestr(info, b"")
            for entry, data, method, attributes in files:
                if entry in encrypted:
                    continue
                info = zipfile.ZipInfo(entry, stamp)
                info.compress_type = method
                info.external_attr = attributes
                info.create_system = 0
                z.writestr(info, data)
        with zipfile.ZipFile(archive) as z, open(base + ".list", "w") as out:
            for info in z.infolist():
                if info.filename.endswith("/"):
                    continue
                date, tm = dos_time(info.date_time)
                out.write(f"{info.filename.replace('/', chr(92))}\t{info.external_attr & 0xEF:#x}"
                          f"\t{date}\t{tm}\n")
        write_summary(archive, base + ".summary")
        return archive

    def pack(self, name, archive, *options):
        subprocess.run([self.ksfx, "pack", "--stub", self.args.stub, "-o", self.path(name),
                        *options, archive], check=True, stdout=subprocess.DEVNULL, timeout=60)

    def make_signed(self, package, signed):
        """Signs package into signed with a self-signed certificate, then puts
        a forged archive of one entry (forged.txt, its offsets counted from
        the start of the file) into the certificate table, whose two size
        fields are made to cover it: the signature's digest still holds."""
        key, cert = self.path("signing-key.pem"), self.path("signing-cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", cert, "-days", "30", "-subj", "/CN=Kestrune e2e"], check=True,
                       capture_output=True, timeout=60)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        "-in", package, "-out", signed], check=True, capture_output=True, timeout=60)
        data = bytearray(open(signed, "rb").read())
        directory = struct.unpack_from("<I", data, 0x3C)[0] + 4 + 20 + 96 + 4 * 8
        table, size = struct.unpack_from("<II", data, directory)
        forged_zip = self.path("forged.zip")
        with zipfile.ZipFile(forged_zip, "w") as z:
            z.writestr("forged.txt", b"not signed\r\n")
        forged = bytearray(open(forged_zip, "rb").read())
        central, end = forged.find(b"PK\x01\x02"), forged.rfind(END_SIGNATURE)
        for field in (central + 42, end + 16):
            struct.pack_into("<I", forged, field, struct.unpack_from("<I", forged, field)[0] + len(data))
        forged += bytes(-len(forged) % 8)
        struct.pack_into("<I", data, directory + 4, size + len(forged))
        struct.pack_into("<I", data, table, struct.unpack_from("<I", data, table)[0] + len(forged))
        open(signed, "wb").write(data + forged)
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                capture_output=True, text=True, timeout=60)
        digests = re.findall(r"(?:Current|Calculated) message digest\s*:\s*(\S+)", verify.stdout)
        if verify.returncode != 0 or len(digests) != 2 or digests[0] != digests[1]:
            sys.exit(f"e2e: the forged {signed} no longer verifies:\n{verify.stdout}{verify.stderr}")

    def make_fixtures(self):
        shutil.rmtree(self.fixtures, ignore_errors=True)
        os.makedirs(self.fixtures)
        rng = random.Random(5)
        marker = open(self.args.marker, "rb").read()
        text = b"Kestrune SFX end-to-end payload.\r\n" * 300
        noise = bytes(rng.getrandbits(8) for _ in range(5000))
        full = self.payload_zip("full", [
            ("readme.txt", b"Read me first.\r\n", zipfile.ZIP_STORED, 0x20),
            ("data/deflated.txt", text, zipfile.ZIP_DEFLATED, 0x20),
            ("data/nested/stored.bin", noise, zipfile.ZIP_STORED, 0x20),
            ("data/readonly.txt", b"read-only\r\n", zipfile.ZIP_DEFLATED, 0x21),
            ("hidden.txt", b"hidden\r\n", zipfile.ZIP_STORED, 0x22),
            ("marker.exe", marker, zipfile.ZIP_DEFLATED, 0x20),
            ("secret.txt", b"The secret is out.\r\n" * 20, None, None),
        ], folders=["data/", "data/nested/", "empty/"], encrypted=["secret.txt"])
        description = "Folders, stored, deflated and encrypted entries, and a launch command."
        open(self.path("full.description"), "w").write(description)
        self.pack("full.exe", full, "--caption", "Kestrune Full Run", "--description", description,
                  "--launch", "marker.exe")

        small = self.payload_zip("small", [
            ("a.txt", b"alpha\r\n", zipfile.ZIP_DEFLATED, 0x20),
            ("sub/b.txt", b"beta\r\n", zipfile.ZIP_STORED, 0x20),
            ("marker.exe", marker, zipfile.ZIP_DEFLATED, 0x20)])
        self.pack("small.exe", small, "--caption", "Small", "--launch", "marker.exe")
        self.make_signed(self.path("small.exe"), self.path("signed.exe"))

        # Big enough that a run lasts a while: 48 files of 1 MB, half compressible.
        alphabet = bytes(range(ord("a"), ord("a") + 16)) * 16
        table = bytes.maketrans(bytes(range(256)), alphabet)
        big = self.path("big.zip")
        with zipfile.ZipFile(big, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            for i in range(48):
                z.writestr(f"part{i:02}.txt", rng.randbytes(1 << 20).translate(table))
        write_summary(big, self.path("big.summary"))
        self.pack("big.exe", big, "--caption", "Big")

        over = self.payload_zip("over", [
            # Deflated: the progress counts inflated output.
            ("A.bin", b"A" * 100000, zipfile.ZIP_DEFLATED, 0x20),
            ("B.bin", b"B" * 100000, zipfile.ZIP_DEFLATED, 0x20),
            ("C.txt", b"", zipfile.ZIP_STORED, 0x20),
            ("D.txt", b"", zipfile.ZIP_STORED, 0x20),
            ("E.txt", b"", zipfile.ZIP_STORED, 0x20)])
        self.pack("over.exe", over, "--confirm-overwrite")

        pw = self.payload_zip("pw", [("secret.txt", b"classified\r\n" * 50, None, None),
                                     ("after.txt", b"after\r\n", zipfile.ZIP_STORED, 0x20)],
                              encrypted=["secret.txt"])
        self.pack("pw.exe", pw)
        # Longer than the password request has room for (the output path
        # W:\pl\NAME still fits in 259 characters).
        long_name = "L" * 246 + ".txt"
        pwlong = self.payload_zip("pwlong", [(long_name, b"long\r\n", None, None)],
                                  encrypted=[long_name])
        self.pack("pwlong.exe", pwlong)

        retry = self.payload_zip("retry", [(f"r{i}.txt", b"new %d\r\n" % i, zipfile.ZIP_DEFLATED,
                                            0x20) for i in (1, 2, 3)])
        self.pack("retry.exe", retry)

        # Three volumes (setup.exe, setup-2.exe, setup-3.exe), m2.bin runs across them.
        multi = self.payload_zip("multi", [
            ("m1.txt", b"first volume\r\n", zipfile.ZIP_DEFLATED, 0x20),
            ("m2.bin", bytes(rng.getrandbits(8) for _ in range(150000)), zipfile.ZIP_STORED, 0x20),
            ("m3.txt", text, zipfile.ZIP_DEFLATED, 0x20)])
        os.makedirs(self.path("multi-set"))
        subprocess.run([self.ksfx, "pack", "--stub", self.args.stub, "--volume-size", "100k",
                        "-o", self.path("multi-set", "setup.exe"), multi], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)

        # Packages whose archive cannot be read whole: cut short (the end
        # record gone), and with one bit of the end record's signature
        # flipped. No other end record may be left for the search to find.
        package = open(self.path("small.exe"), "rb").read()
        at = package.rindex(END_SIGNATURE)
        for name, data in (("damaged-cut.exe", package[:-30]),
                           ("damaged-flip.exe", package[:at] + bytes([package[at] ^ 1]) +
                            package[at + 1:])):
            if END_SIGNATURE in data:
                sys.exit(f"e2e: {name} still holds an end record")
            open(self.path(name), "wb").write(data)

        # Three volumes; d2.bin lies wholly in the second, between entries
        # that run across volumes (the first entry found so is the one cut
        # off, named in damaged.lost). The launch command is in the first.
        damaged = self.payload_zip("damaged", [
            ("marker.exe", marker, zipfile.ZIP_DEFLATED, 0x20),
            ("d1.bin", rng.randbytes(40000), zipfile.ZIP_STORED, 0x20),
            ("d2.bin", rng.randbytes(20000), zipfile.ZIP_STORED, 0x20),
            ("d3.bin", rng.randbytes(60000), zipfile.ZIP_STORED, 0x20)])
        os.makedirs(self.path("damaged-set"))
        self.pack(os.path.join("damaged-set", "setup.exe"), damaged, "--volume-size", "100k",
                  "--launch", "marker.exe")
        volumes = [self.path("damaged-set", name) for name in
                   ("setup.exe", "setup-2.exe", "setup-3.exe")]
        if sorted(os.listdir(self.path("damaged-set"))) != sorted(map(os.path.basename, volumes)):
            sys.exit("e2e: the damaged set is not three volumes")
        # Whole, the set extracts.
        subprocess.run([self.ksfx, "test", volumes[0]], check=True, stdout=subprocess.DEVNULL,
                       timeout=60)
        # Cut at the local header of the entry that lies wholly in volume 2.
        with zipfile.ZipFile(damaged) as z:
            lost, at = whole_entry(volumes[1], z.namelist())
        with open(volumes[1], "r+b") as volume:
            volume.truncate(at)
        open(self.path("damaged.lost"), "w").write(lost)

        for dll in PLANTED:
            shutil.copy(self.args.plant, self.path(dll))
        shutil.copy(self.args.stub, self.path("stub.exe"))
        self.make_unicode_fixtures()
        self.make_unattended_fixtures()
        self.make_installer_fixtures()
        self.make_folder_fixture()
        self.make_aes_fixtures()

    def make_aes_fixtures(self):
        """The files of fixtures/aes encrypted with AES-256: by 7-Zip
        (aes-7z.exe) and by ksfx pack (aes-ours.exe); aes-tampered.exe is
        7-Zip's with a byte of secret.txt's encrypted data changed;
        aes-greek.exe is ksfx's under GREEK_PASSWORD."""
        base = self.path("aes")
        os.makedirs(base)
        rng = random.Random(99)
        files = {"secret.txt": b"The secret is out.\r\n" * 200,
                 "data.bin": bytes(rng.getrandbits(8) for _ in range(50000)),
                 "note.txt": b"note\r\n"}
        for name, data in files.items():
            open(os.path.join(base, name), "wb").write(data)
        archive = base + "-7z.zip"
        seven_zip = shutil.which("7zz") or "7z"
        subprocess.run([seven_zip, "a", "-tzip", "-mem=AES256", "-p" + PASSWORD, archive, *files], cwd=base,
                       check=True, stdout=subprocess.DEVNULL, timeout=60)
        self.pack("aes-7z.exe", archive)
        self.pack("aes-ours.exe", base, "-p", PASSWORD)
        self.pack("aes-greek.exe", base, "-p", GREEK_PASSWORD)
        data = bytearray(open(archive, "rb").read())
        with zipfile.ZipFile(archive) as z:
            info = z.getinfo("secret.txt")
        name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
        data[info.header_offset + LOCAL_HEADER_SIZE + name_length + extra_length + info.compress_size // 2] ^= 1
        tampered = base + "-tampered.zip"
        open(tampered, "wb").write(data)
        self.pack("aes-tampered.exe", tampered)

    def make_unattended_fixtures(self):
        """waited.exe, whose launch command (the waiter) exits with 7, and
        unopened.exe, whose launch command names no file."""
        waited = self.payload_zip("waited", [
            ("waiter.exe", open(self.args.waiter, "rb").read(), zipfile.ZIP_DEFLATED, 0x20),
            ("w.txt", b"waited\r\n", zipfile.ZIP_STORED, 0x20)])
        self.pack("waited.exe", waited, "--launch", "waiter.exe")
        # unopened.exe: a launch command that names nothing there.
        self.pack("unopened.exe", waited, "--launch", "missing.exe")

        # windows-names.exe: names that Windows takes for a file written
        # before them, names it changes or refuses, and a Unix name holding
        # '\', each after a good entry (packed with --force: pack refuses them).
        names = self.path("windows-names.zip")
        with zipfile.ZipFile(names, "w") as z:
            for first, second in [("\u0141.txt", "\u0142.txt"), ("\uff21", "\uff41"), ("Same.txt", "same.txt"),
                                  ("dup", "dup"), ("d/x", "d//x")]:
                z.writestr(first, "first")
                z.writestr(second, "second")
            z.writestr("x", "x")
            for refused in ["x.", "blank ", "a<b", "q?", "pipe|"]:
                z.writestr(refused, "refused")
            z.writestr("a/b", "the real one")
            z.writestr(zipfile.ZipInfo("a\\b"), "lost")
            # A symbolic link (its Unix mode), whose data is its target.
            link = zipfile.ZipInfo("link")
            link.create_system = 3
            link.external_attr = 0o120777 << 16
            z.writestr(link, "x")
        self.pack("windows-names.exe", names, "--force")

        # pw-utf8.exe: encrypted by zip on Linux with the UTF-8 bytes of a
        # password beyond ASCII.
        folder = self.path("pw-utf8")
        os.makedirs(folder)
        open(os.path.join(folder, "utf8.txt"), "wb").write(b"opened by the UTF-8 form\r\n")
        subprocess.run(["zip", "-q", "-P", "p\u00e4ssw\u00f6rd", folder + ".zip", "utf8.txt"], cwd=folder,
                       check=True, timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.pack("pw-utf8.exe", folder + ".zip")

    def make_installer_fixtures(self):
        """The installer packages, each running the target program, which
        reports to W:\\reports\\NAME.txt (see target.cpp) and exits with the
        code its command gives: below TEMP with 7 and with 0 (the second
        leaving a file held open), below TEMP through the wizard's pages (a
        payload big enough that Extracting lasts until Cancel), below TEMP with a data
        byte of one entry flipped, asking for administrator rights (into a
        destination, and below TEMP), and launch commands with arguments on
        packages that extract where they are told, one naming its program in
        quotes."""
        target = open(self.args.target, "rb").read()
        rng = random.Random(26)

        def package(name, entries, *options):
            archive = self.path(name + ".zip")
            with zipfile.ZipFile(archive, "w") as z:
                for entry, data, method in entries:
                    z.writestr(zipfile.ZipInfo(entry, (2021, 6, 15, 13, 45, 30)), data, method)
            self.pack(name + ".exe", archive, *options)

        program = [("target.exe", target, zipfile.ZIP_DEFLATED),
                   ("data/readme.txt", b"Read me.\r\n", zipfile.ZIP_STORED)]
        package("temp7", program, "--temp", "--launch", r'target.exe W:\reports\temp7.txt 7 "with blank"')
        package("temp0", program, "--temp", "--launch", r'target.exe W:\reports\temp0.txt 0 "with blank" hold')
        alphabet = bytes(range(ord("a"), ord("a") + 16)) * 16
        table = bytes.maketrans(bytes(range(256)), alphabet)
        parts = [(f"part{i:02}.txt", rng.randbytes(1 << 20).translate(table), zipfile.ZIP_DEFLATED)
                 for i in range(40)]
        package("temp-wizard", program[:1] + parts, "--temp", "--caption", "Temp Setup",
                "--launch", r"target.exe W:\reports\wizard.txt 5")
        noise = rng.randbytes(20000)
        package("temp-damaged", program[:1] + [("data.bin", noise, zipfile.ZIP_STORED)], "--temp",
                "--launch", r"target.exe W:\reports\damaged.txt 0")
        damaged = bytearray(open(self.path("temp-damaged.exe"), "rb").read())
        at = damaged.find(noise)
        if at < 0 or damaged.find(noise, at + 1) >= 0:
            sys.exit("e2e: temp-damaged.exe does not hold data.bin once")
        damaged[at + len(noise) // 2] ^= 0x40
        open(self.path("temp-damaged.exe"), "wb").write(damaged)
        package("admin", program, "--admin", "--launch", r'target.exe W:\reports\admin.txt 5 "a b"')
        package("admin-temp", program, "--temp", "--admin", "--launch", r"target.exe W:\reports\admin-temp.txt 6")
        package("arguments", program, "--launch", r'target.exe W:\reports\arguments.txt 3 "two words" plain')
        package("quoted", [("my target.exe", target, zipfile.ZIP_DEFLATED)],
                "--launch", r'"my target.exe" W:\reports\quoted.txt 0 x')

    def make_short_name_fixture(self):
        """short-names.exe: a file with a long name, then an entry named by
        that file's short name, which the system gives it (asked of Wine, in
        a scratch folder: its short names depend on the long name only).
        The short name goes to short-name.txt."""
        long_name = "Long file name.txt"
        probe = self.path("short-name-probe")
        os.makedirs(probe, exist_ok=True)
        open(os.path.join(probe, long_name), "w").write("probe")
        # Its output goes to a file, not a pipe, which Wine's own processes
        # would hold open.
        printed = os.path.join(probe, "short-name.out")
        with open(printed, "w") as out:
            subprocess.run(["wine", self.args.short_name, windows(os.path.join(probe, long_name))],
                           env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                           timeout=120)
        short = open(printed, encoding="utf-8", errors="replace").read().strip()
        open(self.path("short-name.txt"), "w").write(short if short and short != long_name else "<none>")
        if short and short != long_name:
            names = self.path("short-names.zip")
            with zipfile.ZipFile(names, "w") as z:
                z.writestr(long_name, "first")
                z.writestr(short, "second")
            self.pack("short-names.exe", names)

    def unicode_manifest(self):
        with open(self.path("unicode", "manifest.json"), encoding="utf-8") as f:
            return json.load(f)["archives"]

    def make_unicode_fixtures(self):
        """unicode/NAME.exe and NAME-mv.exe (a set read by scanning) for each
        archive of the name generator, with unicode/NAME holding the tree that
        Windows must get of it (unicode.list names them); and the package of
        the questions that show a name: its encrypted entry by Info-ZIP zip
        (unmarked UTF-8), the others by zipfile (marked), the overwrite asked."""
        folder = self.path("unicode")
        subprocess.run([sys.executable, os.path.join(self.args.source, "tests", "support",
                                                      "unicode_archives.py"), folder],
                       check=True, timeout=120)
        stems = []
        for archive in self.unicode_manifest():
            stem = os.path.splitext(archive["file"])[0]
            tree = os.path.join(folder, stem)
            os.makedirs(tree)
            for entry in archive["entries"]:
                if entry["windows"] is None:
                    continue
                path = os.path.join(tree, *entry["windows"].split("/"))
                if entry["folder"]:
                    os.makedirs(path, exist_ok=True)
                    continue
                os.makedirs(os.path.dirname(path), exist_ok=True)
                open(path, "wb").write(entry["content"].encode("utf-8"))
            zip_file = os.path.join(folder, archive["file"])
            # Names the stub passes over among them, on purpose.
            self.pack(os.path.join("unicode", stem + ".exe"), zip_file, "--force")
            self.pack(os.path.join("unicode", stem + "-mv.exe"), zip_file, "--force", "--volume-size", "1M")
            stems.append(stem)
        open(self.path("unicode.list"), "w").write("\n".join(stems) + "\n")

        # zipfile's entries first, then the encrypted one added by zip: an
        # archive that zipfile appends to gets its earlier unmarked names
        # re-encoded (as UTF-8 of their code page 437 reading).
        names = {"overwrite": "Ελληνικά.txt", "retry": "Русский-😀.txt", "password": "日本語-秘密.txt"}
        payload = {names["overwrite"]: "νέο\r\n".encode("utf-8") * 500,
                   names["retry"]: "новый\r\n".encode("utf-8"),
                   names["password"]: "秘密\r\n".encode("utf-8") * 20}
        base = self.path("unicode-questions")
        os.makedirs(base)
        for name, data in payload.items():
            open(os.path.join(base, name), "wb").write(data)
        questions = base + ".zip"
        with zipfile.ZipFile(questions, "w", zipfile.ZIP_DEFLATED) as z:
            for what in ("overwrite", "retry"):
                z.writestr(names[what], payload[names[what]])
        subprocess.run(["zip", "-q", "-P", PASSWORD, questions, names["password"]], cwd=base,
                       check=True, timeout=60)
        self.pack("unicode-questions.exe", questions, "--confirm-overwrite")
        with open(self.path("unicode-questions.names"), "w", encoding="utf-8") as f:
            f.writelines(f"{what}\t{name}\n" for what, name in names.items())

    def make_folder_fixture(self):
        """packed-folder.exe, packed by ksfx from the folder packed-folder/
        itself (nested and empty folders, names that are not ASCII, a
        read-only file, a dotfile made hidden, an empty file, text and
        noise), and packed-folder.list: its files that have ASCII names with
        their attributes and DOS times, as the package holds them."""
        base = self.path("packed-folder")
        files = {"readme.txt": b"Packed from a folder.\r\n",
                 "docs/guide.txt": b"Kestrune SFX packs folders.\r\n" * 400,
                 "docs/deeper/noise.bin": bytes(random.Random(7).getrandbits(8) for _ in range(20000)),
                 "docs/zero.txt": b"",
                 ".settings": b"dotfile\r\n",
                 "locked.txt": b"read-only\r\n",
                 "Ελληνικά/日本語.txt": "こんにちは\r\n".encode("utf-8")}
        for name, data in files.items():
            path = os.path.join(base, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").write(data)
        os.makedirs(os.path.join(base, "empty", "deeper"))
        os.chmod(os.path.join(base, "locked.txt"), 0o444)
        package = self.path("packed-folder.exe")
        subprocess.run([self.ksfx, "pack", "-q", "--stub", self.args.stub, "--hidden-dotfiles", "-o", package,
                        base], check=True, timeout=60)
        with zipfile.ZipFile(package) as z, open(self.path("packed-folder.list"), "w") as out:
            for info in z.infolist():
                if info.filename.endswith("/") or not info.filename.isascii():
                    continue
                date, tm = dos_time(info.date_time)
                out.write(f"{info.filename.replace('/', chr(92))}\t{info.external_attr & 0xEF:#x}"
                          f"\t{date}\t{tm}\n")

    # Scenarios -------------------------------------------------------------

    def without_header(self, log, destination, switches):
        """log, the text of one run's log, without its header line when that
        line is the header of a run into destination with switches, written
        by this version's stub; else the whole text."""
        version = re.search(r"project\(kestrune_sfx VERSION (\S+)",
                            open(os.path.join(self.args.source, "CMakeLists.txt")).read()).group(1)
        first, _, rest = log.partition("\r\n")
        header = (r"run: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d, package [^,]+, destination " + re.escape(destination) +
                  ", switches " + re.escape(switches) + ", ksfx " + re.escape(version))
        return rest if re.fullmatch(header, first) else log

    def console_tool(self, folder):
        """ksfx.exe under Wine: pack (twice to one name: the second, a single
        volume, replaces the first, a set of volumes, whose volumes go), info,
        test and extract give the payload back, the encrypted entry included;
        a missing package, a destination below a file and an unknown command
        give their exit codes and say why; AES packages test, and a wrong
        password and a changed entry fail. A list of failures."""
        package = os.path.join(folder, "tool.exe")
        aes = os.path.join(folder, "aes.exe")
        out = os.path.join(folder, "out")
        blocker = os.path.join(folder, "file.txt")
        open(blocker, "w").write("a file, not a folder")
        pack = ["pack", "--stub", windows(self.args.stub), "-o", windows(package),
                windows(self.path("full.zip"))]
        # (arguments, exit code, what the output must match)
        steps = [
            (pack + ["--volume-size", "70k", "--caption", "Draft"], 0, ""),
            (pack + ["--caption", "Café"], 0, ""),
            (["info", windows(package)], 0, "Caption:           Café\n"),
            (["test", "-p", PASSWORD, windows(package)], 0, "entries OK"),
            (["extract", "-p", PASSWORD, "-d", windows(out), windows(package)], 0, " 0 failed"),
            (["info", windows(os.path.join(folder, "missing.exe"))], 2,
             r"cannot open .*missing\.exe: \w"),
            (["extract", "-d", windows(os.path.join(blocker, "out")), windows(package)], 3,
             r"cannot create the folder .*file\.txt.out: \w"),
            (["frobnicate"], 3, "frobnicate is not a command"),
            # AES, through ksfx.exe's own primitives: 7-Zip's, ksfx's packed
            # by ksfx.exe itself, a wrong password, a changed entry.
            (["test", "-p", PASSWORD, windows(self.path("aes-7z.exe"))], 0, "3 entries OK"),
            (["pack", "--stub", windows(self.args.stub), "-p", PASSWORD, "-o", windows(aes),
              windows(self.path("aes"))], 0, ""),
            (["test", "-p", PASSWORD, windows(aes)], 0, "3 entries OK"),
            (["test", "-p", "wrong", windows(aes)], 4, "the password does not open"),
            (["test", "-p", PASSWORD, windows(self.path("aes-tampered.exe"))], 1, "failed: secret.txt"),
        ]
        # An entry named by an earlier file's short name is passed over, the
        # file kept (short-names.exe; none when Wine gave no short name).
        short_out = os.path.join(folder, "short")
        short_name = open(self.path("short-name.txt")).read()
        if os.path.exists(self.path("short-names.exe")):
            steps.append((["extract", "-d", windows(short_out), windows(self.path("short-names.exe"))], 1,
                          re.escape(f"passed over: {short_name} (Windows takes its name for a file written before it)")))
        failures = []
        for number, (step, code, says) in enumerate(steps):
            # Its output goes to files, not pipes (see the driver's log in run).
            printed = {name: os.path.join(folder, f"step{number}.{name}") for name in ("out", "err")}
            with open(printed["out"], "w") as stdout, open(printed["err"], "w") as stderr:
                try:
                    got = subprocess.run(["wine", self.args.ksfx_exe, *step], env=self.env,
                                         stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                         timeout=120).returncode
                except subprocess.TimeoutExpired:
                    got = "none (killed after 120 s)"
            output = "".join(open(printed[name], encoding="utf-8", errors="replace").read()
                             for name in ("out", "err"))
            if got != code:
                failures.append(f"ksfx.exe {' '.join(step[:2])}: exit code {got}, "
                                f"not {code}: {output.strip()}")
            if not re.search(says, output):
                failures.append(f"ksfx.exe {' '.join(step[:2])}: no {says!r} in:\n{output}")
            if number == 0 and not os.path.exists(os.path.join(folder, "tool-2.exe")):
                failures.append("ksfx.exe pack --volume-size 70k made no second volume")
        if os.path.exists(os.path.join(folder, "tool-2.exe")):
            failures.append("ksfx.exe pack: tool-2.exe of the earlier set is still there")
        kept = os.path.join(short_out, "Long file name.txt")
        if os.path.exists(self.path("short-names.exe")) and (
                not os.path.exists(kept) or open(kept).read() != "first"):
            failures.append(f"ksfx.exe extract: Long file name.txt was replaced through its short name {short_name}")
        for line in open(self.path("full.list")):
            name = line.split("\t")[0].replace("\\", "/")
            got = os.path.join(out, name)
            if not os.path.exists(got) or open(got, "rb").read() != open(
                    self.path("full", name), "rb").read():
                failures.append(f"ksfx.exe extract: {name} missing or different")
        return failures + self.console_times(folder)

    def console_times(self, folder):
        """ksfx.exe pack stores each file's own modification time, whatever
        letters its path holds (the system's wide calls reach every name,
        the ANSI ones only those of the code page). A list of failures."""
        tree = os.path.join(folder, "times")
        names = ["plain.txt", "Łódź.txt", "Ελληνικά/日本語.txt", "café/ß.txt"]
        stamp = time.mktime((2021, 5, 6, 7, 8, 10, 0, 0, -1))
        for name in names:
            path = os.path.join(tree, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").write(name)
            os.utime(path, (stamp, stamp))
        package = os.path.join(folder, "times.exe")
        printed = os.path.join(folder, "times.out")   # a file, not a pipe (as in console_tool)
        with open(printed, "w") as out:
            got = subprocess.run(["wine", self.args.ksfx_exe, "pack", "-q", "--stub", windows(self.args.stub),
                                  "-o", windows(package), windows(tree)], env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=out, timeout=120).returncode
        if got != 0:
            return [f"ksfx.exe pack of {tree}: exit code {got}: {open(printed, errors='replace').read()}"]
        with zipfile.ZipFile(package) as z:
            stored = {i.filename: i.date_time for i in z.infolist() if not i.is_dir()}
        want = {name: (2021, 5, 6, 7, 8, 10) for name in names}
        return [] if stored == want else [f"ksfx.exe pack stored the times {stored!r}, not {want!r}"]

    def large_packages(self, folder):
        """The stub under Wine, run with /S, on a ZIP64 package, on packages
        whose archive lies past 2 GiB and past 4 GiB into the file (sparse
        files: a hole between the settings block and the archive, which
        Python's zipfile writes with offsets counted from the file's start,
        ZIP64 ones past 4 GiB) and on a package of more than 65,535
        entries; every file written compared with its archive. The large
        files are removed as each case ends. A list of failures."""
        rng = random.Random(27)
        payload = {"a.txt": b"alpha\r\n", "sub/b.bin": rng.randbytes(300000),
                   "sub/deep/c.txt": b"gamma\r\n" * 5000}
        zip64 = os.path.join(folder, "zip64.zip")
        with zipfile.ZipFile(zip64, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in payload.items():
                with z.open(name, "w", force_zip64=True) as entry:
                    entry.write(data)
        many = os.path.join(folder, "many.zip")
        manyPayload = {f"d{i % 20:02}/f{i:05}.txt": b"%d" % i for i in range(65600)}
        with zipfile.ZipFile(many, "w") as z:
            for name, data in manyPayload.items():
                z.writestr(name, data)
        cases = []
        for name, archive in (("zip64.exe", zip64), ("many.exe", many)):
            package = os.path.join(folder, name)
            subprocess.run([self.ksfx, "pack", "--stub", self.args.stub, "-o", package, archive], check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
            cases.append((package, payload if name == "zip64.exe" else manyPayload))
        # The front of a package (stub and settings block), from the one just made.
        info = subprocess.run([self.ksfx, "info", "--json", cases[0][0]], check=True, capture_output=True,
                              timeout=60)
        front = open(cases[0][0], "rb").read(json.loads(info.stdout)["dataStart"])
        for name, at in (("past2gib.exe", (2 << 30) + (1 << 28)), ("past4gib.exe", (4 << 30) + (1 << 28))):
            package = os.path.join(folder, name)
            with open(package, "wb") as f:
                f.write(front)
                f.seek(at)
                with zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
                    for entry, data in payload.items():
                        z.writestr(entry, data)
            cases.append((package, payload))
        failures = []
        for package, expected in cases:
            name = os.path.basename(package)
            out = os.path.join(folder, name + ".out")
            with open(os.path.join(folder, name + ".log"), "w") as log:
                try:
                    code = subprocess.run(["wine", windows(package), "/S", "/D=" + windows(out)], env=self.env,
                                          stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                          timeout=900).returncode
                except subprocess.TimeoutExpired:
                    code = "none (killed after 900 s)"
            if code != 0:
                failures.append(f"{name} /S: exit code {code}, not 0")
            written = {}
            for top, _, files in os.walk(out):
                for file in files:
                    path = os.path.join(top, file)
                    written[os.path.relpath(path, out).replace(os.sep, "/")] = open(path, "rb").read()
            if written != expected:
                wrong = sorted(n for n in set(written) | set(expected) if written.get(n) != expected.get(n))
                failures.append(f"{name} /S: {len(wrong)} files missing, extra or different, as {wrong[:3]}")
            shutil.rmtree(out, ignore_errors=True)
            os.remove(package)
        for archive in (zip64, many):
            os.remove(archive)
        return failures

    def console_unicode(self, folder):
        """ksfx.exe extract under Wine writes every entry of every package of
        unicode.list, single-volume and read by scanning, under the name
        Windows must give it: the names read back from the Linux side are
        the manifest's, as UTF-8, with the contents; a package with an entry
        passed over exits 1. A list of failures."""
        failures = []
        for archive in self.unicode_manifest():
            stem = os.path.splitext(archive["file"])[0]
            expected = {}
            for entry in archive["entries"]:
                if entry["windows"] is None:
                    continue
                parts = entry["windows"].split("/")
                for i in range(1, len(parts)):
                    expected["/".join(parts[:i]) + "/"] = None
                expected[entry["windows"] + ("/" if entry["folder"] else "")] = (
                    None if entry["folder"] else entry["content"].encode("utf-8"))
            code = 1 if any(entry["passed_over"] for entry in archive["entries"]) else 0
            for kind in ("", "-mv"):
                out = os.path.join(folder, stem + kind)
                log = os.path.join(folder, stem + kind + ".log")
                with open(log, "w") as output:
                    try:
                        got = subprocess.run(
                            ["wine", self.args.ksfx_exe, "extract", "-d", windows(out),
                             windows(self.path("unicode", stem + kind + ".exe"))], env=self.env,
                            stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                            timeout=120).returncode
                    except subprocess.TimeoutExpired:
                        got = "none (killed after 120 s)"
                if got != code:
                    failures.append(f"ksfx.exe extract {stem}{kind}: exit code {got}, not {code}: "
                                    + open(log, errors="replace").read().strip())
                written = {}
                for root, dirs, files in os.walk(out):
                    relative = os.path.relpath(root, out).replace(os.sep, "/")
                    relative = "" if relative == "." else relative + "/"
                    for name in dirs:
                        written[relative + name + "/"] = None
                    for name in files:
                        written[relative + name] = open(os.path.join(root, name), "rb").read()
                if written != expected:
                    failures.append(f"ksfx.exe extract {stem}{kind} wrote {sorted(written)!r}, "
                                    f"expected {sorted(expected)!r}" if set(written) != set(expected)
                                    else f"ksfx.exe extract {stem}{kind}: contents differ")
        return failures

    def unicode_destination(self, folder):
        """A destination whose name holds a letter beyond ASCII (Café, one
        byte in the ANSI code page, two in UTF-8) and entries named in UTF-8,
        from a single-volume package and from a set read by scanning: the
        stub's /log names each entry as it is written below the destination,
        and ksfx.exe extract, keeping what is there, names each entry the
        same way, not by its whole path. A list of failures."""
        names = ["plain.txt", "日本語.txt", "Ελληνικά/α.txt"]
        archive = os.path.join(folder, "names.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            for name in names:
                z.writestr(name, name.encode("utf-8") * 20)
        shown = [name.replace("/", "\\") for name in names]
        failures = []
        for kind in ("", "-mv"):
            package = os.path.join(folder, "names" + kind + ".exe")
            subprocess.run([self.ksfx, "pack", "--stub", self.args.stub, "-o", package, archive]
                           + (["--volume-size", "1M"] if kind else []),
                           check=True, stdout=subprocess.DEVNULL, timeout=60)
            out = os.path.join(folder, "Café" + kind)
            log = os.path.join(folder, "run" + kind + ".log")
            try:
                got = subprocess.run(["wine", package, "/S", "/D=" + windows(out), "/log=" + windows(log)],
                                     env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, timeout=120).returncode
            except subprocess.TimeoutExpired:
                got = "none (killed after 120 s)"
            if got != 0:
                failures.append(f"names{kind}.exe /S: exit code {got}, not 0")
            for name in names:
                path = os.path.join(out, *name.split("/"))
                if not os.path.exists(path) or open(path, "rb").read() != name.encode("utf-8") * 20:
                    failures.append(f"names{kind}.exe /S: {name} missing or different below {out}")
            expected = "".join(f"written: {name}\r\n" for name in shown) + \
                "3 written, 0 kept, 0 passed over, 0 failed\r\n"
            said = open(log, encoding="utf-8", errors="replace", newline="").read() \
                if os.path.exists(log) else "(no log)"
            said = self.without_header(said, windows(out), f"/S /D={windows(out)} /log={windows(log)}")
            if said != expected:
                failures.append(f"names{kind}.exe /log says:\n{said}\nexpected:\n{expected}")
            printed = os.path.join(folder, "kept" + kind + ".out")
            with open(printed, "w") as output:
                try:
                    got = subprocess.run(["wine", self.args.ksfx_exe, "extract", "--overwrite", "none",
                                          "-d", windows(out), windows(package)], env=self.env,
                                         stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                         timeout=120).returncode
                except subprocess.TimeoutExpired:
                    got = "none (killed after 120 s)"
            said = open(printed, encoding="utf-8", errors="replace").read()
            expected = "0 files written, 0 folders made, 3 kept, 0 passed over, 0 failed\n" + \
                "".join(f"kept: {name}\n" for name in names)
            if got != 0 or said != expected:
                failures.append(f"ksfx.exe extract --overwrite none (names{kind}.exe): exit code {got}, "
                                f"says:\n{said}\nexpected:\n{expected}")
        return failures

    def run(self, scenario):
        folder = os.path.join(self.work, scenario)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for sub in ("floppy", "rootdrive", "reports"):
            fresh_folder(os.path.join(self.work, sub))
        started = time.time()
        # The driver's output goes to a file: a package it started (which
        # inherits the Unix descriptors) must not hold a pipe open.
        log = os.path.join(self.work, scenario + ".log")
        python_scenarios = {"console-tool": self.console_tool, "console-unicode": self.console_unicode,
                            "unicode-destination": self.unicode_destination,
                            "large-packages": self.large_packages}
        if scenario in python_scenarios:
            failures = python_scenarios[scenario](folder)
            print(f"{'FAIL' if failures else 'PASS'} {scenario} ({time.time() - started:.1f} s)")
            for failure in failures:
                print("  FAIL:", failure)
            return not failures
        # Screenshots that a scenario asks for go to the suite's folder.
        code = run_photographed(["wine", self.args.driver, scenario, windows(self.fixtures),
                                 "W:\\" + scenario], log, self.root,
                                dict(self.env, **SCENARIO_ENV.get(scenario, {})), timeout=SCENARIO_SECONDS,
                                silence=SILENCE_SECONDS)
        output, ok = open(log, errors="replace").read(), code == 0
        checks = [line.strip() for line in output.splitlines() if line.startswith("  FAIL: ")]
        if code is None:
            # Start the next scenario on a clean wineserver.
            killed = re.search(r"^wine session: the driver was killed: (.*)$", output, re.M)
            checks.append(f"FAIL: no verdict, the driver was killed ({killed.group(1) if killed else 'why unknown'}); "
                          f"{last_step(output)}")
            self.wine.restart_server()
        elif code != 0 and not checks:
            checks.append(f"FAIL: the driver ended with exit code {code} and no failed check; "
                          f"{last_step(output)}")
        print(f"{'PASS' if ok else 'FAIL'} {scenario} ({time.time() - started:.1f} s)", flush=True)
        if not ok:
            print(output, end="", flush=True)
            # What failed, once more below the trace.
            print(f"{scenario}: what failed:", *checks, sep="\n  ", flush=True)
        return ok


def mount_full_disk(work, fixtures):
    """A disk of 100 KiB (a tmpfs at WORK/fulldisk, drive W:) for the run
    that fills it, in the middle of a write (writes come in pieces of
    32 KiB), where the system takes part of the bytes without an error; its
    Wine path goes to FIXTURES/full-disk.txt. None when
    it cannot be mounted (no privilege for it): the scenario then says so."""
    folder = os.path.join(work, "fulldisk")
    os.makedirs(folder, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=100k", "tmpfs", folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    if not mounted:
        return None
    open(os.path.join(fixtures, "full-disk.txt"), "w").write("W:\\fulldisk")
    return folder


def last_step(output):
    """What the driver's log says it did last: its last wait, when it was
    waiting (the trace of driver.cpp: "at N ms: waiting up to ...")."""
    traced = [line.strip() for line in output.splitlines() if re.match(r"\s*at \d+ ms: ", line)]
    waits = [line for line in traced if ": waiting " in line or ": watching " in line]
    if waits and traced[-1] in waits[-1:]:
        return "it was in its last wait: " + waits[-1]
    if traced:
        return "its last step: " + traced[-1]
    return "the driver traced nothing"


def fresh_folder(path):
    """Empties path for the next scenario. The launch command that the
    previous scenario's Finish opened (the marker program) runs on its own
    and may still be writing its marker there, so the removal is repeated
    until it holds."""
    for _ in range(50):
        shutil.rmtree(path, ignore_errors=True)
        if not os.path.exists(path):
            break
        time.sleep(0.1)
    os.makedirs(path, exist_ok=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("source", "build", "driver", "marker", "waiter", "target", "plant", "short-name", "stub",
                   "ksfx-exe"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("scenarios", nargs="*", default=SCENARIOS)
    args = parser.parse_args()
    suite = Suite(args)
    if not os.path.exists(suite.ksfx):
        sys.exit(f"e2e: {suite.ksfx} is missing; build the native preset first")
    full_disk = None
    try:
        os.makedirs(suite.work, exist_ok=True)
        # The names of the failed scenarios, one a line, as they fail (make
        # test's closing lines name them).
        failed_list = os.path.join(suite.root, "failed-scenarios.txt")
        open(failed_list, "w").close()
        for sub in ("floppy", "rootdrive", "reports"):
            os.makedirs(os.path.join(suite.work, sub), exist_ok=True)
        suite.make_fixtures()
        suite.wine.use_display(visible=False)
        # Drive A: (a floppy, for the insert-disk question), W: (the work
        # folder, for short paths) and R: (a drive whose root is a folder).
        suite.wine.prepare({"a:": os.path.join(suite.work, "floppy"), "w:": suite.work,
                            "r:": os.path.join(suite.work, "rootdrive")})
        suite.make_short_name_fixture()
        full_disk = mount_full_disk(suite.work, suite.fixtures)
        failed = []
        for scenario in args.scenarios:
            if not suite.run(scenario):
                failed.append(scenario)
                with open(failed_list, "a") as out:
                    out.write(scenario + "\n")
    finally:
        suite.wine.cleanup()
        if full_disk:
            subprocess.run(["umount", "-l", full_disk], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"e2e: {len(args.scenarios) - len(failed)} of {len(args.scenarios)} scenarios passed"
          + (f"; failed: {' '.join(failed)}" if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
