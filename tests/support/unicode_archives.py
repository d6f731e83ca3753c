#!/usr/bin/env python3
"""Makes ZIP archives whose entry names are not ASCII, and a manifest of them.

    unicode_archives.py FOLDER

writes into FOLDER one archive per way of writing a name that producers use
today, and FOLDER/manifest.json saying, for every entry of every archive (in
central directory order):

  raw_hex     the name's bytes as the central record holds them
  folder      whether the entry is a folder
  flags, host the general-purpose flags and the made-by host of its record
  linux       the name ksfx writes on Linux, '/' between components (null
              when that name is not UTF-8, or the entry is passed over)
  linux_hex   the same name's bytes (null when passed over)
  linux_codepage  {"850": name, "866": name}: the Linux name under
              --oem-codepage 850 and 866 (the same as linux for an entry
              that is not in a legacy OEM form); linux_codepage_hex their
              bytes
  linux_scan_hex  {"437": hex, "850": hex, "866": hex}: the bytes of the
              Linux name in a multi-volume package under each code page
              (437 the default), where entries are found by scanning local
              headers, which do not name the producer's system: a legacy
              name is read as a DOS name whatever system wrote it
  windows     the name the stub and ksfx.exe write, '/' between components;
              legacy names assume Wine's default OEM code page, 437
  passed_over whether the entry is passed over for an invalid UTF-8 name
  content, sha256  what a file entry holds (empty for a folder)

The archives of the real producers (Python's zipfile, 7-Zip, Info-ZIP zip)
are checked for the name form they are meant to hold: a producer that wrote
a different form would leave that form untested, so that is an error.
Every tool runs in the C.UTF-8 locale, which Debian always has.
"""

import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

FLAG_UTF8 = 0x0800
HOST_FAT, HOST_HPFS, HOST_UNIX, HOST_NTFS, HOST_VFAT = 0, 6, 3, 11, 14
OEM_HOSTS = (HOST_FAT, HOST_HPFS, HOST_NTFS, HOST_VFAT)
UNICODE_PATH = 0x7075
OTHER_CODEPAGES = ("850", "866")

# One name per kind of script a file name holds: Latin letters of Windows-1252,
# Greek (a folder too), Cyrillic, Japanese, an emoji outside the Basic
# Multilingual Plane, Polish letters that Windows-1252 lacks, and ASCII.
TREE_NAMES = [
    "café/naïve.txt",
    "groß-øre.txt",
    "Ελληνικά/αλφάβητο.txt",
    "Русский.txt",
    "日本語.txt",
    "emoji-😀.txt",
    "zażółć.txt",
    "plain.txt",
]


def Content(name):
    return "contents of %s\n" % name


def Utf8OrNone(name):
    """name as text when it is UTF-8, else None."""
    try:
        return None if name is None else name.decode("utf-8")
    except UnicodeDecodeError:
        return None


class Entry:
    """One entry as it is to be written and read back."""

    def __init__(self, raw, linux_raw, windows, passed_over=False, codepage=None,
                 folder=False, content=None):
        self.raw = raw                  # the stored name's bytes
        self.linux_raw = linux_raw      # bytes of the Linux name (None: passed over)
        self.windows = windows          # the Windows name (None: passed over)
        self.passed_over = passed_over
        self.codepage = codepage or {}  # code page -> Linux name bytes, where it differs
        self.scan = {}                  # code page -> Linux name bytes in a scan, where it differs
        self.folder = folder
        self.content = "" if folder else (content if content is not None else
                                          Content(windows or raw.decode("latin-1")))
        self.flags = None
        self.host = None

    def Manifest(self):
        data = self.content.encode("utf-8")
        by_codepage = {cp: self.codepage.get(cp, self.linux_raw) for cp in OTHER_CODEPAGES}
        return {
            "raw_hex": self.raw.hex(),
            "folder": self.folder,
            "flags": self.flags,
            "host": self.host,
            "linux": Utf8OrNone(self.linux_raw),
            "linux_hex": None if self.linux_raw is None else self.linux_raw.hex(),
            "linux_codepage": {cp: Utf8OrNone(n) for cp, n in by_codepage.items()},
            "linux_codepage_hex": {cp: None if n is None else n.hex() for cp, n in by_codepage.items()},
            "linux_scan_hex": {cp: None if n is None else n.hex() for cp, n in
                               [("437", self.scan.get("437", self.linux_raw))] +
                               [(cp, self.scan.get(cp, by_codepage[cp])) for cp in OTHER_CODEPAGES]},
            "windows": self.windows,
            "passed_over": self.passed_over,
            "content": self.content,
            "sha256": hashlib.sha256(data).hexdigest(),
        }


def Utf8Entry(name, **kw):
    folder = name.endswith("/")
    stem = name.rstrip("/")
    return Entry(name.encode("utf-8"), stem.encode("utf-8"), stem, folder=folder, **kw)


def LegacyEntry(raw, host):
    """An entry in the legacy form: OEM bytes from an OEM host (converted on
    Linux from code page 437, or the code page given), other hosts' bytes kept
    on Linux; Windows reads it in OEM 437, each byte its own character."""
    folder = raw.endswith(b"/")
    stem = raw.rstrip(b"/")
    windows = stem.decode("cp437")
    as_dos = {cp: stem.decode("cp" + cp).encode("utf-8") for cp in ("437",) + OTHER_CODEPAGES}
    if host in OEM_HOSTS:
        linux = as_dos["437"]
        codepage = {cp: as_dos[cp] for cp in OTHER_CODEPAGES}
    else:
        linux, codepage = stem, {}
    entry = Entry(raw, linux, windows, codepage=codepage, folder=folder)
    entry.scan = as_dos
    entry.host = host
    return entry


# --- hand-made archives --------------------------------------------------------

def UnicodePathField(name_utf8, raw, version=1, crc=None):
    """The Info-ZIP Unicode Path extra field: version, CRC-32 of the raw
    name, the UTF-8 name."""
    if crc is None:
        crc = zlib.crc32(raw)
    body = struct.pack("<BI", version, crc) + name_utf8
    return struct.pack("<HH", UNICODE_PATH, len(body)) + body


def WriteZip(path, records):
    """Writes a stored ZIP archive. records: (entry, flags, host, extra)."""
    out = bytearray()
    central = bytearray()
    dos_time, dos_date = 0x6000, 0x5A21   # 2025-01-01 12:00:00
    for entry, flags, host, extra in records:
        data = entry.content.encode("utf-8")
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 0, dos_time, dos_date,
                           crc, len(data), len(data), len(entry.raw), len(extra))
        out += entry.raw + extra + data
        attributes = 0x10 if entry.folder else 0x20
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (host << 8) | 20, 20, flags, 0,
                               dos_time, dos_date, crc, len(data), len(data), len(entry.raw),
                               len(extra), 0, 0, 0, attributes, offset)
        central += entry.raw + extra
        entry.flags, entry.host = flags, host
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records), len(central),
                      len(out), 0)
    with open(path, "wb") as f:
        f.write(out + central + end)


def UnicodePathArchive(path):
    """Legacy raw names (OEM bytes, or '_' where the OEM code page has no
    letter) with the UTF-8 name in a Unicode Path field: the field's name."""
    rows = [
        (b"caf\x82/", "café/", HOST_FAT),
        (b"caf\x82/na\x8bve.txt", "café/naïve.txt", HOST_FAT),
        (b"________.txt", "Ελληνικά.txt", HOST_FAT),
        (b"___.txt", "日本語.txt", HOST_NTFS),
        (b"emoji-__.txt", "emoji-😀.txt", HOST_FAT),
        (b"za___\x87.txt", "zażółć.txt", HOST_UNIX),
    ]
    records = []
    for raw, name, host in rows:
        entry = Utf8Entry(name)
        entry.raw = raw
        records.append((entry, 0, host, UnicodePathField(name.encode("utf-8"), raw)))
    WriteZip(path, records)
    return [r[0] for r in records]


def IgnoredUnicodePathArchive(path):
    """Unicode Path fields that do not apply, so the raw name is used: a CRC-32
    that is not the raw name's (the name was changed after the field was
    written), and a version other than 1."""
    records = []
    entry = LegacyEntry(b"caf\x82.txt", HOST_FAT)
    records.append((entry, 0, HOST_FAT,
                    UnicodePathField("wrong-é.txt".encode("utf-8"), entry.raw,
                                     crc=zlib.crc32(b"other name"))))
    entry = Utf8Entry("renamed.txt")
    records.append((entry, 0, HOST_FAT,
                    UnicodePathField("日本語.txt".encode("utf-8"), b"old-name.txt")))
    entry = Utf8Entry("version-2.txt")
    records.append((entry, 0, HOST_UNIX,
                    UnicodePathField("Ελληνικά.txt".encode("utf-8"), entry.raw, version=2)))
    WriteZip(path, records)
    return [r[0] for r in records]


def LegacyArchive(path):
    """Names in code page 437 from the hosts that write OEM code pages, and
    non-UTF-8 bytes from a Unix host (kept as they are on Linux)."""
    rows = [
        (b"caf\x82/", HOST_FAT),
        (b"caf\x82/na\x8bve.txt", HOST_FAT),      # é, ï
        (b"gro\xe1.txt", HOST_HPFS),               # ß
        (b"sm\x9brrebr\x9bd.txt", HOST_NTFS),      # ¢ in code page 437, ø in 850
        (b"\x82t\x82-\x84.txt", HOST_VFAT),        # é, ä
        (b"unix-\x82.txt", HOST_UNIX),             # not UTF-8: bytes kept
        (b"plain.txt", HOST_FAT),
    ]
    records = []
    for raw, host in rows:
        entry = LegacyEntry(raw, host)
        records.append((entry, 0, host, b""))
    WriteZip(path, records)
    return [r[0] for r in records]


def HighBytesArchive(path):
    """Each of the 128 bytes 0x80-0xFF in a DOS name, as code page 437
    reads it: most have no look-alike-free form in Windows-1252."""
    records = []
    for byte in range(0x80, 0x100):
        entry = LegacyEntry(b"hb-%02x-" % byte + bytes([byte]) + b".txt", HOST_FAT)
        records.append((entry, 0, HOST_FAT, b""))
    WriteZip(path, records)
    return [r[0] for r in records]


def BadUtf8Archive(path):
    """Names marked UTF-8 that are not valid UTF-8, between valid entries:
    each bad one is passed over, the entries after it are written."""
    bad = [
        b"overlong-\xc0\xaf.txt",          # '/' in two bytes
        b"overlong-\xe0\x80\xae\xe0\x80\xae", # '..' in three bytes each
        b"overlong-\xf0\x82\x82\xac.txt",   # the euro sign in four bytes
        b"surrogate-\xed\xa0\x80.txt",      # U+D800
        b"cut-\xe2\x82.txt",                # a three-byte sequence cut short
        b"cut-at-end-\xc3",                 # a lead byte ending the name
        b"stray-\x80.txt",                  # a continuation byte alone
        b"above-\xf4\x90\x80\x80.txt",      # U+110000
        b"lead-\xf8\x88\x80\x80\x80.txt",   # a five-byte form
    ]
    records = [(Utf8Entry("first.txt"), FLAG_UTF8, HOST_UNIX, b"")]
    for i, raw in enumerate(bad):
        entry = Entry(raw, None, None, passed_over=True, content="bad name %d\n" % i)
        records.append((entry, FLAG_UTF8, HOST_UNIX, b""))
        good = Utf8Entry("after-%d-ñ.txt" % i)
        records.append((good, FLAG_UTF8, HOST_UNIX, b""))
    # A Unicode Path field that applies (its CRC-32 matches) but is not UTF-8.
    entry = Entry(b"field.txt", None, None, passed_over=True, content="bad field\n")
    records.append((entry, 0, HOST_FAT, UnicodePathField(b"field-\xed\xbf\xbf.txt", b"field.txt")))
    records.append((Utf8Entry("last-Ω.txt"), FLAG_UTF8, HOST_UNIX, b""))
    WriteZip(path, records)
    return [r[0] for r in records]


# --- archives of real producers ------------------------------------------------

def MakeTree(folder):
    """The files of TREE_NAMES below folder (bytes paths: whatever the locale)."""
    for name in TREE_NAMES:
        path = os.path.join(os.fsencode(folder), name.encode("utf-8"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(Content(name).encode("utf-8"))


def ReadBack(path):
    """The entries of a producer's archive, in central directory order, with
    the flags and host its records hold. Raises when a non-ASCII name is not
    in the form the producer is expected to write."""
    entries = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            utf8 = bool(info.flag_bits & FLAG_UTF8)
            raw = info.filename.encode("utf-8") if utf8 else info.filename.encode("cp437")
            entry = Utf8Entry(raw.decode("utf-8"))
            entry.flags, entry.host = info.flag_bits, info.create_system
            entry.content = "" if entry.folder else z.read(info).decode("utf-8")
            entries.append(entry)
    return entries


def Environment():
    env = dict(os.environ)
    env["LC_ALL"] = "C.UTF-8"   # the tools read the names from disk through the locale
    return env


def Run(command, cwd):
    subprocess.run(command, cwd=cwd, env=Environment(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def Expect(entries, what, test):
    for e in entries:
        if any(b >= 0x80 for b in e.raw) and not test(e):
            sys.exit("%s wrote %r with flags %#x, host %d" % (what, e.raw, e.flags, e.host))


def PythonArchive(path, tree):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("Ελληνικά/"), b"")
        for name in TREE_NAMES:
            z.writestr(name, Content(name))
    entries = ReadBack(path)
    Expect(entries, "zipfile", lambda e: e.flags & FLAG_UTF8)
    return entries


def SevenZipCommand():
    for command in ("7zz", "7z"):
        if shutil.which(command):
            return command
    sys.exit("neither 7zz nor 7z is installed")


def SevenZipArchive(path, tree):
    # 7-Zip for Linux marks non-ASCII names with bit 11 (22.01 and later);
    # the unmarked UTF-8 of a Unix host would name the files alike.
    Run([SevenZipCommand(), "a", "-tzip", os.path.abspath(path), "."], tree)
    entries = ReadBack(path)
    Expect(entries, "7-Zip", lambda e: e.flags & FLAG_UTF8 or e.host == HOST_UNIX)
    return entries


def InfoZipArchive(path, tree):
    # Info-ZIP's zip on Unix stores the bytes of the file names, UTF-8 in a
    # UTF-8 locale, unmarked: no flag, no Unicode Path field, host Unix.
    Run(["zip", "-q", "-r", os.path.abspath(path), "."], tree)
    entries = ReadBack(path)
    Expect(entries, "Info-ZIP zip", lambda e: not e.flags & FLAG_UTF8 and e.host == HOST_UNIX)
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if UNICODE_PATH.to_bytes(2, "little") in info.extra[:2]:
                sys.exit("Info-ZIP zip wrote a Unicode Path field for %r" % info.filename)
    return entries


ARCHIVES = [
    # file, what it holds, maker
    ("python_zipfile.zip", "Python's zipfile: UTF-8 names marked by flag bit 11", PythonArchive),
    ("seven_zip.zip", "7-Zip: UTF-8 names marked by flag bit 11", SevenZipArchive),
    ("info_zip.zip", "Info-ZIP zip in a UTF-8 locale: unmarked UTF-8, host Unix", InfoZipArchive),
    ("unicode_path.zip", "legacy raw names with the UTF-8 name in a Unicode Path field",
     lambda p, t: UnicodePathArchive(p)),
    ("unicode_path_ignored.zip", "Unicode Path fields that do not apply: the raw name",
     lambda p, t: IgnoredUnicodePathArchive(p)),
    ("legacy_cp437.zip", "code page 437 names from OEM hosts, raw bytes from Unix",
     lambda p, t: LegacyArchive(p)),
    ("cp437_high_bytes.zip", "each byte 0x80-0xFF of code page 437 in a DOS name",
     lambda p, t: HighBytesArchive(p)),
    ("bad_utf8.zip", "invalid UTF-8 names marked UTF-8, between valid ones",
     lambda p, t: BadUtf8Archive(p)),
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    tree = os.path.join(folder, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    MakeTree(tree)
    manifest = {"archives": []}
    try:
        for file, what, maker in ARCHIVES:
            path = os.path.join(folder, file)
            if os.path.exists(path):
                os.remove(path)
            entries = maker(path, tree)
            manifest["archives"].append({
                "file": file,
                "what": what,
                "entries": [e.Manifest() for e in entries],
            })
    finally:
        shutil.rmtree(tree, ignore_errors=True)
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
