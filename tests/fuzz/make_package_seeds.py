#!/usr/bin/env python3
"""Makes the seed corpus of the package fuzz target (corpus/package).

Small ZIP archives from Info-ZIP zip, 7-Zip, bsdtar and Python's zipfile
(and a folder, packed with AES) are packed with the real `ksfx pack` (of the
native build), checked with `ksfx test`,
and written in the target's input format: each volume without its stub or
prefix, the volumes joined by "<volume>" (see package_fuzzer.cpp). A few
seeds are damaged on purpose, each in one way its name tells.

Usage: make_package_seeds.py [KSFX] (default: build/native/ksfx)
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(HERE, "corpus", "package")
KSFX = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native", "ksfx"))

STUB_SIZE = 65536
PREFIX_SIZE = 28672
DELIMITER = b"<volume>"
WHEN = (2024, 5, 17, 10, 30, 0)
TEXT = b"kestrel archive volume window deflate header entry\n" * 12
MIXED = bytes((i * 37 + (i >> 3)) & 0xFF for i in range(300)) + TEXT[:200]


def run(args, cwd=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_tree(folder):
    """A small tree with fixed times: two files, a nested one, an empty folder."""
    files = {"readme.txt": TEXT, "data.bin": MIXED, "docs/notes.txt": TEXT[:120], "empty/": None}
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
    stamp = 1715941800
    for base, dirs, names in os.walk(folder):
        for name in dirs + names:
            os.utime(os.path.join(base, name), (stamp, stamp))


def infozip(work, name, options, entries):
    """Info-ZIP zip with the given options over entries of the tree."""
    archive = os.path.join(work, name + ".zip")
    run(["zip", "-q", "-X"] + options + [archive] + entries, cwd=os.path.join(work, "tree"))
    return archive


def seven_zip_command():
    """7-Zip's command: 7zz where 7-Zip's own build goes by that name (Debian
    12's 7zip package), else 7z (Debian 13's)."""
    return "7zz" if shutil.which("7zz") else "7z"


def sevenzip(work, name, options, entries):
    archive = os.path.join(work, name + ".zip")
    run([seven_zip_command(), "a", "-tzip", "-bd"] + options + [archive] + entries,
        cwd=os.path.join(work, "tree"))
    return archive


class Unseekable(io.RawIOBase):
    """A write-only stream without seeking: zipfile then writes data descriptors."""

    def __init__(self, target):
        self.target = target

    def writable(self):
        return True

    def write(self, data):
        self.target.write(data)
        return len(data)


def pyzip(work, name, entries, streaming=False):
    """Python's zipfile: entries are (name, bytes or None for a folder, method)."""
    archive = os.path.join(work, name + ".zip")
    with open(archive, "wb") as raw:
        target = Unseekable(raw) if streaming else raw
        with zipfile.ZipFile(target, "w") as z:
            for entry, content, method in entries:
                info = zipfile.ZipInfo(entry, WHEN)
                info.compress_type = method
                if content is None:
                    info.external_attr = 0o40755 << 16 | 0x10
                    content = b""
                z.writestr(info, content)
    return archive


def pack(work, archive, options=(), check=True):
    """ksfx pack, then ksfx test: the package's volume files, in order."""
    out = os.path.join(work, "pack", os.path.basename(archive)[:-4], "setup.exe")
    os.makedirs(os.path.dirname(out))
    run([KSFX, "pack", "-o", out] + list(options) + [archive])
    if check:
        run([KSFX, "test", "-p", "pw", out])
    volumes = [out]
    while os.path.exists(out[:-4] + "-%d.exe" % (len(volumes) + 1)):
        volumes.append(out[:-4] + "-%d.exe" % (len(volumes) + 1))
    return volumes


def pieces(volumes):
    """Each volume without the stub (volume 1) or the prefix (the others)."""
    result = []
    for i, path in enumerate(volumes):
        with open(path, "rb") as f:
            result.append(f.read()[STUB_SIZE if i == 0 else PREFIX_SIZE:])
    return result


def write_seed(name, parts):
    data = DELIMITER.join(parts)
    assert data.count(DELIMITER) == len(parts) - 1, name + ": a piece holds the delimiter"
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def end_record(piece):
    return piece.rindex(b"PK\x05\x06")


def main():
    if os.path.isdir(OUT):
        shutil.rmtree(OUT)
    os.makedirs(OUT)
    work = tempfile.mkdtemp(prefix="ksfx-seeds-")
    try:
        make_tree(os.path.join(work, "tree"))
        everything = ["readme.txt", "data.bin", "docs", "empty"]
        D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED

        # Single-volume packages from each producer.
        stored = pieces(pack(work, infozip(work, "infozip-stored", ["-0"], ["readme.txt", "data.bin"])))
        write_seed("infozip-stored", stored)
        deflated = pieces(pack(work, infozip(work, "infozip-folders", ["-9", "-r"], everything)))
        write_seed("infozip-deflated-folders", deflated)
        write_seed("infozip-encrypted", pieces(pack(work, infozip(
            work, "infozip-encrypted", ["-P", "pw"], ["readme.txt", "data.bin"]))))
        write_seed("7zz-deflated", pieces(pack(work, sevenzip(work, "7zz-deflated", ["-mx=9"], everything))))
        write_seed("7zz-stored", pieces(pack(work, sevenzip(work, "7zz-stored", ["-mx=0"], ["readme.txt"]))))
        write_seed("7zz-encrypted", pieces(pack(work, sevenzip(
            work, "7zz-encrypted", ["-ppw", "-mem=ZipCrypto", "-mx=5"], ["readme.txt", "data.bin"]))))
        write_seed("zipfile-mixed", pieces(pack(work, pyzip(work, "zipfile-mixed", [
            ("empty/", None, S), ("a/b/c.txt", TEXT[:90], D), ("stored.bin", MIXED[:200], S)]),
            ["--caption", "Seed", "--folder", "C:\\Seed", "--launch", "a\\b\\c.txt", "--description", "seed"])))
        write_seed("zipfile-data-descriptor", pieces(pack(work, pyzip(work, "zipfile-streamed", [
            ("streamed.txt", TEXT, D), ("streamed.bin", MIXED[:64], S)], streaming=True))))
        # WinZip AES: 7-Zip's (AE-2) at two strengths, bsdtar's (AE-1), ksfx's own.
        write_seed("7zz-aes256", pieces(pack(work, sevenzip(
            work, "7zz-aes256", ["-ppw", "-mem=AES256"], ["readme.txt", "data.bin"]))))
        aes128 = pieces(pack(work, sevenzip(work, "7zz-aes128", ["-ppw", "-mem=AES128", "-mx=0"], ["readme.txt"])))
        write_seed("7zz-aes128-stored", aes128)
        bsdtar = os.path.join(work, "bsdtar-aes.zip")
        run(["bsdtar", "--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", "pw", "-cf", bsdtar,
             "readme.txt", "docs"], cwd=os.path.join(work, "tree"))
        write_seed("bsdtar-aes256", pieces(pack(work, bsdtar)))
        ours = os.path.join(work, "pack", "ksfx-aes", "setup.exe")
        os.makedirs(os.path.dirname(ours))
        run([KSFX, "pack", "-q", "-p", "pw", "-o", ours, os.path.join(work, "tree")])
        run([KSFX, "test", "-p", "pw", ours])
        write_seed("ksfx-aes256-folders", pieces([ours]))

        # Output past the 32 KiB window and input past one 5,000-byte read.
        long_text = TEXT * 150
        write_seed("zipfile-long-entries", pieces(pack(work, pyzip(work, "zipfile-long", [
            ("long.txt", long_text, D), ("long.bin", MIXED * 11, S)]))))
        # The same name twice, asked before replacing: the overwrite question.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            twice = pyzip(work, "zipfile-twice", [("same.txt", b"first\n", S), ("same.txt", TEXT[:80], D)])
        # The second record is a clash, which pack refuses unless forced.
        write_seed("zipfile-same-name-confirm",
                   pieces(pack(work, twice, ["--confirm-overwrite", "--force"], check=False)))

        # Multi-volume sets: the first volume ends inside an entry's data, so
        # the second carries a continuation size.
        def volumes(archive, room):
            """Packed in volumes whose first holds room archive bytes."""
            result = pieces(pack(work, archive, ["--volume-size", str(STUB_SIZE + 6 + room)]))
            assert len(result) == 2, archive
            return result

        two = volumes(infozip(work, "volumes", ["-9"], ["readme.txt", "data.bin"]), 250)
        write_seed("volumes-2-deflated", two)
        write_seed("volumes-2-stored", volumes(pyzip(work, "volumes-stored", [
            ("one.bin", MIXED, S), ("two.txt", TEXT[:300], S)]), 400))
        write_seed("volumes-2-long", volumes(pyzip(work, "volumes-long", [("long.txt", long_text, D)]), 150))
        write_seed("volumes-2-folders", volumes(infozip(
            work, "volumes-folders", ["-9", "-r"], ["docs", "empty", "readme.txt"]), 300))
        write_seed("volumes-2-encrypted", volumes(sevenzip(
            work, "volumes-encrypted", ["-ppw", "-mem=ZipCrypto", "-mx=0"], ["data.bin"]), 200))

        # Damaged packages, one fault each.
        write_seed("damaged-truncated", [deflated[0][: len(deflated[0]) * 2 // 3]])
        flipped = bytearray(deflated[0])
        flipped[len(flipped) // 4] ^= 0x55
        write_seed("damaged-data-byte", [bytes(flipped)])
        moved = bytearray(stored[0])
        at = end_record(moved)
        moved[at + 16:at + 20] = struct.pack("<I", struct.unpack("<I", moved[at + 16:at + 20])[0] + 7)
        write_seed("damaged-directory-offset", [bytes(moved)])
        count = bytearray(stored[0])
        count[end_record(count) + 10:end_record(count) + 12] = b"\xff\xff"
        write_seed("damaged-entry-count", [bytes(count)])
        write_seed("damaged-no-end-record", [stored[0][:end_record(stored[0])]])
        write_seed("damaged-wrong-password", pieces(pack(work, sevenzip(
            work, "other-password", ["-pother", "-mem=ZipCrypto"], ["readme.txt"]), check=False)))
        write_seed("damaged-aes-wrong-password", pieces(pack(work, sevenzip(
            work, "other-aes-password", ["-pother", "-mem=AES256"], ["readme.txt"]), check=False)))
        # The last byte of the stored AES entry's authentication code.
        code = bytearray(aes128[0])
        local = code.index(b"PK\x03\x04")
        size, = struct.unpack_from("<I", code, local + 18)
        name_length, extra_length = struct.unpack_from("<HH", code, local + 26)
        code[local + 30 + name_length + extra_length + size - 1] ^= 0x01
        write_seed("damaged-aes-code", [bytes(code)])
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            hostile = pyzip(work, "hostile-names", [
                ("../escape.txt", b"up\n", S), ("/absolute.txt", b"root\n", S), ("CON", b"device\n", S),
                ("a/../../b.txt", b"up two\n", S), ("dir\\..\\..\\c.txt", b"back\n", S),
                ("name:stream", b"stream\n", S), ("dots.../x", b"dots\n", S), ("ok.txt", b"ok\n", S)])
        write_seed("damaged-hostile-names", pieces(pack(work, hostile, ["--force"], check=False)))
        # Names Windows takes for one file (case in several scripts, a
        # second record), changes (a trailing dot) or refuses.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            merged = pyzip(work, "windows-names", [
                ("\u0141.txt", b"first\n", S), ("\u0142.txt", b"second\n", S), ("\uff21", b"A\n", S),
                ("\uff41", b"a\n", D), ("twice", b"one\n", S), ("twice", b"two\n", D), ("x", b"x\n", S),
                ("x.", b"dot\n", S), ("a<b", b"lt\n", S), ("a\\b", b"backslash\n", S)])
        write_seed("damaged-windows-names", pieces(pack(work, merged, ["--force"], check=False)))
        # Data longer than the size its records declare: 40 bytes stored, 10 declared.
        oversized = bytearray(open(pyzip(work, "oversized", [("long.txt", TEXT[:40], S), ("ok.txt", b"ok\n", S)]),
                                   "rb").read())
        local, central = oversized.find(b"PK\x03\x04"), oversized.find(b"PK\x01\x02")
        oversized[local + 22:local + 26] = struct.pack("<I", 10)
        oversized[central + 24:central + 28] = struct.pack("<I", 10)
        path = os.path.join(work, "oversized-declared.zip")
        open(path, "wb").write(oversized)
        write_seed("damaged-oversized-entry", pieces(pack(work, path, ["--force"], check=False)))
        write_seed("damaged-volume-missing", [two[0], b""])
        write_seed("damaged-volume-extra", two + [b"\x10\x00\x00\x00PK\x03\x04" + b"\x00" * 26])
        grown = bytearray(two[1])
        grown[0:4] = struct.pack("<I", 0x7FFFFFF0)
        write_seed("damaged-continuation-size", [two[0], bytes(grown)])
        write_seed("damaged-volume-cut", [two[0], two[1][:40]])
    finally:
        shutil.rmtree(work)
    total = sum(os.path.getsize(os.path.join(OUT, n)) for n in os.listdir(OUT))
    print("%d seeds, %d bytes, in %s" % (len(os.listdir(OUT)), total, OUT))


if __name__ == "__main__":
    main()
