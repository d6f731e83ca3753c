#!/usr/bin/env python3
"""truncation.py KSFX STUB [--every-byte]: a package cut short must
never pass for a whole one.

Three packages are made here with `ksfx pack`: one from an Info-ZIP archive
(folders, an empty file, deflated files, a stored .bin), one from Python's
zipfile written to a pipe (every entry deflated and followed by a data
descriptor) and a three-volume set from Info-ZIP, laid out so that a stored
entry runs from volume 1 into volume 2 and a deflated one from volume 2 into
volume 3, with the next local header 300 bytes after that boundary.

Each package (each volume of the set in turn, the others whole) is cut at:
- every byte of the ZIP data of the two single-volume packages (from the end
  of the settings block to the last byte);
- in the stub and in a continuation volume's prefix, every byte within 16 of
  a field boundary (992 and 995 around the volume tag; 65,536 and the end of
  the settings block, and every byte between; 28,672 and 28,676 around the
  continuation size), and every 1,009th byte elsewhere: the stub's code is
  never read, only these fields are;
- in the set's data, every byte within 64 of a record boundary (the start and
  end of each local header, the end of each entry's data, the central
  directory, the end record, and the volume's first and last data byte), and
  every 101st byte elsewhere. Cut at every byte, the set makes the run take
  about 4.5 minutes on two cores instead of 45 s; --every-byte cuts it so,
  for a run by hand.

For every cut, `ksfx test` and `ksfx extract` run without a terminal, each
with a deadline. Required: each run ends; extract exits 0 only when the
folder holds the whole payload (files, bytes and folders as Python's zipfile
reads the source archive, nothing more); test exits 0 only when extract of
the same cut gives that whole payload too; test and extract give the same
exit code. The whole packages must pass both
with the whole tree. Exit 1, with the failing cuts listed, if any fails.
"""
import argparse
import collections
import concurrent.futures
import io
import itertools
import os
import random
import shutil
import struct
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True   # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from payload import (RUN_SECONDS, expected_tree, info_zip, pack, run_ksfx, text_lines,  # noqa: E402
                     tree_difference, tree_on_disk)

STUB_SIZE = 65536
TAG_START, TAG_END = 992, 995            # volume number (u16) and more-volumes flag
CONTINUATION_SIZE = 28672                # u32 in a continuation volume, then its data
PREFIX_SIZE = CONTINUATION_SIZE + 4
FIELD_REACH = 16                         # bytes cut either side of a field boundary
FIELD_STRIDE = 1009                      # and a prime stride through the rest of the stub or prefix
RECORD_REACH = 64                        # bytes cut either side of a record boundary in the set
RECORD_STRIDE = 101
LISTED_FAILURES = 30

Volume = collections.namedtuple("Volume", "path data_start")   # data_start: first archive byte
Package = collections.namedtuple("Package", "name source volumes boundaries")


class Pipe(io.RawIOBase):
    """A file that cannot seek: zipfile then follows each entry's data with a
    data descriptor."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, data):
        return self.f.write(data)


def python_zip(files, archive):
    with open(archive, "wb") as f, zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as zf:
        for name, data in files.items():
            if name.endswith("/"):
                zf.writestr(name, b"")
            else:
                with zf.open(name, "w") as entry:
                    entry.write(data)


def record_boundaries(archive):
    """Offsets, from the archive's start, at which one ZIP record ends and
    the next begins, and (name, header end, data end) for each entry."""
    data = open(archive, "rb").read()
    end = data.rfind(b"PK\5\6")
    directory = struct.unpack_from("<I", data, end + 16)[0]
    points, spans = {directory, end, len(data)}, []
    with zipfile.ZipFile(archive) as zf:
        for info in zf.infolist():
            name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
            header_end = info.header_offset + 30 + name_length + extra_length
            points |= {info.header_offset, header_end, header_end + info.compress_size}
            spans.append((info.filename, header_end, header_end + info.compress_size))
    return points, spans


def volume_name(out, number):
    stem, extension = os.path.splitext(out)
    return f"{stem}-{number}{extension}"


def make_packages(ksfx, stub, work):
    packages = []

    files = {"docs/": None, "docs/readme.txt": text_lines(60, 1), "docs/empty/": None, "empty.txt": b"",
             "data/": None, "data/table.bin": random.Random(2).randbytes(1500),
             "data/notes.txt": text_lines(40, 3)}
    archive, out = os.path.join(work, "info.zip"), os.path.join(work, "info", "setup.exe")
    info_zip(work, files, archive)
    os.makedirs(os.path.dirname(out))
    pack(ksfx, stub, archive, out, ["--caption", "Truncation", "--description", "Cut short. " * 20,
                                    "--folder", "C:\\Kestrune", "--launch", "docs\\readme.txt"])
    packages.append(Package("info-zip", archive, [Volume(out, settings_end(out))], set()))

    files = {"src/": None, "src/main.c": text_lines(50, 4), "src/empty.h": b"",
             "lib/blob.dat": text_lines(20, 5) + random.Random(6).randbytes(600)}
    archive, out = os.path.join(work, "python.zip"), os.path.join(work, "python", "setup.exe")
    python_zip(files, archive)
    os.makedirs(os.path.dirname(out))
    pack(ksfx, stub, archive, out)
    packages.append(Package("zipfile", archive, [Volume(out, settings_end(out))], set()))

    packages.append(make_volume_set(ksfx, stub, work))
    return packages


def settings_end(package):
    """The first archive byte of a package: past the stub and the four
    NUL-terminated strings that follow the two flag bytes."""
    with open(package, "rb") as f:
        f.seek(STUB_SIZE + 2)
        block = f.read(2000)
    at = 0
    for _ in range(4):
        at = block.index(b"\0", at) + 1
    return STUB_SIZE + 2 + at


def make_volume_set(ksfx, stub, work):
    files = {"a/": None, "a/intro.txt": text_lines(50, 7), "a/blob1.bin": random.Random(8).randbytes(30000),
             "b/": None, "b/mid.txt": text_lines(700, 9), "c/": None, "c/small.txt": b"small\n",
             "c/empty.txt": b"", "c/tail.bin": random.Random(10).randbytes(9000),
             "c/last.txt": b"last line\n" * 400}
    archive, out = os.path.join(work, "set.zip"), os.path.join(work, "set", "setup.exe")
    info_zip(work, files, archive)
    points, spans = record_boundaries(archive)
    entry = {name: (header_end, data_end) for name, header_end, data_end in spans}
    # Volume 1 ends inside a/blob1.bin's stored data; volume 2, holding
    # SIZE - 28,676 bytes, ends 300 bytes before the end of b/mid.txt's
    # deflated data, so that the next local header comes soon after.
    data_start = STUB_SIZE + 2 + 4       # two flags and four empty strings
    first = (entry["b/mid.txt"][1] - 300 - data_start + PREFIX_SIZE) // 2
    size = data_start + first
    second = first + size - PREFIX_SIZE
    if not (entry["a/blob1.bin"][0] < first < entry["a/blob1.bin"][1] and
            entry["b/mid.txt"][0] < second < entry["b/mid.txt"][1]):
        sys.exit(f"truncation: the volume set's layout moved (ends at {first}, {second}: {entry})")
    os.makedirs(os.path.dirname(out))
    pack(ksfx, stub, archive, out, ["--volume-size", str(size)])
    names = [out, volume_name(out, 2), volume_name(out, 3)]
    if not all(os.path.exists(n) for n in names) or os.path.exists(volume_name(out, 4)):
        sys.exit(f"truncation: --volume-size {size} did not give exactly three volumes")
    if settings_end(out) != data_start:
        sys.exit(f"truncation: the set's archive data starts at {settings_end(out)}, not {data_start}")
    volumes = [Volume(names[0], data_start)] + [Volume(n, PREFIX_SIZE) for n in names[1:]]
    return Package("volume-set", archive, volumes, points)


def near(points, reach, low, high):
    return {o for p in points for o in range(p - reach, p + reach + 1) if low <= o < high}


def cut_offsets(package, index, every_byte):
    """The offsets at which volume index of package is cut (a cut at k keeps
    bytes 0..k-1)."""
    volume = package.volumes[index]
    size = os.path.getsize(volume.path)
    if index == 0:
        fields = [TAG_START, TAG_END, STUB_SIZE, volume.data_start]
        offsets = set(range(STUB_SIZE, volume.data_start))   # the settings block
    else:
        fields = [TAG_START, TAG_END, CONTINUATION_SIZE, PREFIX_SIZE]
        offsets = set()
    offsets |= near(fields, FIELD_REACH, 0, volume.data_start)
    offsets |= set(range(0, volume.data_start, FIELD_STRIDE))
    if every_byte or len(package.volumes) == 1:
        return sorted(offsets | set(range(volume.data_start, size)))
    # The archive bytes this volume holds start where the earlier ones end.
    start = sum(os.path.getsize(v.path) - v.data_start for v in package.volumes[:index])
    local = {volume.data_start + p - start for p in package.boundaries}
    local |= {volume.data_start, size}
    offsets |= near(local, RECORD_REACH, volume.data_start, size)
    offsets |= set(range(volume.data_start, size, RECORD_STRIDE))
    return sorted(offsets)


# Set in each worker process: the packages, their volumes' bytes, the
# expected trees and the scratch folder.
worker = {}


def start_worker(ksfx, packages, work):
    worker["ksfx"], worker["packages"], worker["work"] = ksfx, packages, work
    worker["bytes"] = [[open(v.path, "rb").read() for v in p.volumes] for p in packages]
    worker["trees"] = [expected_tree(p.source) for p in packages]


def check_cut(task):
    """Runs test and extract over package p with volume v cut at offset
    (offset None: whole). None when both behave, else a line saying how."""
    p, v, offset = task
    package = worker["packages"][p]
    folder = tempfile.mkdtemp(dir=worker["work"])
    try:
        for i, volume in enumerate(package.volumes):
            path = os.path.join(folder, os.path.basename(volume.path))
            if i == v and offset is not None:
                with open(path, "wb") as f:
                    f.write(worker["bytes"][p][i][:offset])
            else:
                os.link(volume.path, path)
        first = os.path.join(folder, os.path.basename(package.volumes[0].path))
        out = os.path.join(folder, "out")
        test_code, test_output = run_ksfx(worker["ksfx"], ["test", first], folder)
        extract_code, extract_output = run_ksfx(worker["ksfx"], ["extract", "-d", out, first], folder)
        found = tree_on_disk(out) if os.path.isdir(out) else {}
        difference = tree_difference(worker["trees"][p], found)
        problems = []
        for command, code in (("test", test_code), ("extract", extract_code)):
            if code is None:
                problems.append(f"{command} did not end in {RUN_SECONDS} s")
            elif offset is None and code != 0:
                problems.append(f"{command} fails on the whole package")
        if test_code is not None and extract_code is not None and test_code != extract_code:
            problems.append(f"test exits {test_code} and extract {extract_code} for the same damage")
        if offset is None and difference:
            problems.append("the whole package extracts to " + difference)
        elif difference:
            passed = [c for c, code in (("test", test_code), ("extract", extract_code)) if code == 0]
            if passed:
                problems.append(f"{' and '.join(passed)} exit 0; extract gives {difference}")
        if not problems:
            return None
        said = [" | ".join(output.strip().splitlines()[:2]) for output in (test_output, extract_output)]
        return (package.name, v + 1, offset, test_code, extract_code, "; ".join(problems), " / ".join(said))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def merged_rows(failures):
    """Failures with the same outcome at successive cuts of a volume as one
    row: (outcome, first offset, last offset, cuts, output of the first)."""
    rows = []
    for name, volume, offset, test_code, extract_code, problem, said in failures:
        outcome = (name, volume, test_code, extract_code, problem)
        if rows and rows[-1][0] == outcome and offset is not None:
            rows[-1][2] = offset
            rows[-1][3] += 1
        else:
            rows.append([outcome, offset, offset, 1, said])
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ksfx")
    parser.add_argument("stub")
    parser.add_argument("--every-byte", action="store_true", help="cut the volume set at every byte too")
    args = parser.parse_args()
    ksfx, stub = os.path.abspath(args.ksfx), os.path.abspath(args.stub)

    work = tempfile.mkdtemp(prefix="ksfx-truncation-")
    try:
        packages = make_packages(ksfx, stub, work)
        tasks = [(p, 0, None) for p in range(len(packages))]
        for p, package in enumerate(packages):
            for v in range(len(package.volumes)):
                tasks += [(p, v, o) for o in cut_offsets(package, v, args.every_byte)]
        with concurrent.futures.ProcessPoolExecutor(os.cpu_count(), initializer=start_worker,
                                                    initargs=(ksfx, packages, work)) as pool:
            failures = [f for f in pool.map(check_cut, tasks, chunksize=32) if f]
    finally:
        shutil.rmtree(work, ignore_errors=True)

    rows = merged_rows(failures)
    groups = collections.defaultdict(list)
    for row in rows:
        groups[row[0][:2]].append(row)
    # Taken in turn from each package and volume, so that every one shows.
    shown = [row for turn in itertools.zip_longest(*groups.values()) for row in turn if row]
    for (name, volume, test_code, extract_code, problem), first, last, count, said in shown[:LISTED_FAILURES]:
        where = "whole" if first is None else f"cut at {first}" if count == 1 else \
            f"cut at {first}..{last} ({count} cuts)"
        print(f"{name} volume {volume} {where}: test {test_code}, extract {extract_code}: {problem}; "
              f"said: {said}"[:300])
    if len(shown) > LISTED_FAILURES:
        print(f"... and {len(shown) - LISTED_FAILURES} more rows")
    counts = collections.Counter((f[0], f[1]) for f in failures)
    print(f"{len(failures)} of {len(tasks)} runs failed"
          + "".join(f"; {name} volume {volume}: {n}" for (name, volume), n in sorted(counts.items())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
