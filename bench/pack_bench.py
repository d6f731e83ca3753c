#!/usr/bin/env python3
"""pack_bench.py KSFX STUB CORPUS ROUNDS: package size and packing speed of
`ksfx pack` against Info-ZIP zip and 7-Zip's ZIP writer, per kind of
content (each folder at the corpus's top), in a temporary folder of this
run's own.

Sizes compare the package's ZIP part, that is the package less the stub
and the settings block (its data start, from `ksfx info --json`), with
`zip -r -9 -X` and `7zz a -tzip -mx=9` of the same folder. zip's -X leaves
out the Unix time and owner fields that zip adds to every entry and that
ksfx does not write: the comparison is of compression and the ZIP records
both must have, not of metadata only one of them keeps. Times are medians
of ROUNDS interleaved rounds, zip -9 (one thread, as it runs) against
ksfx pack at its default level on all processors and with -j 1. Besides
the kinds, a row packs one large file alone (LARGE_FILE, 35 MB), whose
pieces are what the processors share.

Names that differ only in case (Linux headers such as xt_CONNMARK.h and
xt_connmark.h), which ksfx refuses because Windows would make one file of
them, are left out for every tool alike: the first in byte order is kept,
ksfx is given --exclude for the others, and zip reads the same list of
names (folders included) that ksfx packs; 7-Zip the same files.

Prints a Markdown table and then the lines
  pack size vs zip -9: max R.RRR              (ours / zip's, worst row)
  pack --best size vs 7zz -mx=9: max R.RRR    (ours --best / 7-Zip's)
  pack speed vs zip -9: min R.RR              (zip's time / ours, worst row)
  pack -j 1 speed vs zip -9: min R.RR         (the same, ours on one thread)
  one large file, all processors / -j 1: R.RR (our wall times of that row)"""
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ksfx, stub, corpus, rounds = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3]), int(sys.argv[4])
SEVENZIP = shutil.which("7zz") or shutil.which("7z") or sys.exit("no 7zz or 7z")
KINDS = sorted(k for k in os.listdir(corpus) if os.path.isdir(os.path.join(corpus, k)))
LARGE_FILE = "bin/usr/libexec/kr/cc1"
LARGE_ROW = "one large file"
MEMORY = "/dev/shm"
if not os.access(MEMORY, os.W_OK) or shutil.disk_usage(MEMORY).free < 1 << 30:
    MEMORY = None
PRIVATE = tempfile.mkdtemp(prefix="ksfx-pack-bench-", dir=MEMORY)
ENV = dict(os.environ, LC_ALL="C", TZ="UTC")


def run(command, cwd=None):
    """Seconds the command takes."""
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, env=ENV)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}")
    return seconds


def fresh(path):
    if os.path.exists(path):
        os.remove(path)
    return path


def zip_part(package):
    """Bytes of the package's ZIP part: the package less the stub and the settings."""
    info = subprocess.run([ksfx, "info", "--json", package], capture_output=True, check=True, text=True)
    return os.path.getsize(package) - json.loads(info.stdout)["dataStart"]


def source(kind):
    """The folder or file a row packs."""
    return os.path.join(corpus, LARGE_FILE if kind == LARGE_ROW else kind)


def names(kind):
    """The kind's names (folders with '/') in byte order, and those left out."""
    if kind == LARGE_ROW:
        return [os.path.basename(LARGE_FILE)], []
    found = []
    for root, dirs, files in os.walk(os.path.join(corpus, kind)):
        rel = os.path.relpath(root, os.path.join(corpus, kind))
        prefix = "" if rel == "." else rel + "/"
        found += [prefix + d + "/" for d in dirs] + [prefix + f for f in files]
    kept, seen, left_out = [], set(), []
    for name in sorted(found, key=lambda n: n.encode()):
        folded = name.rstrip("/").lower()
        if folded in seen or any(name.startswith(o) for o in left_out if o.endswith("/")):
            left_out.append(name)
        else:
            seen.add(folded)
            kept.append(name)
    return kept, left_out


def glob_literal(name):
    """A --exclude pattern matching exactly name."""
    return "".join(f"[{c}]" if c in "*?[" else c for c in name.rstrip("/"))


def pack(kind, left_out, *options):
    out = fresh(os.path.join(PRIVATE, kind + ".exe"))
    excludes = [a for name in left_out for a in ("--exclude", glob_literal(name))]
    return run([ksfx, "pack", "-q", "--stub", stub, *excludes, *options, "-o", out, source(kind)]), out


def folder(kind):
    """Where a row's names are found."""
    return os.path.dirname(source(kind)) if kind == LARGE_ROW else source(kind)


def info_zip(kind, listing):
    out = fresh(os.path.join(PRIVATE, kind + ".zip"))
    start = time.perf_counter()
    with open(listing) as names_in:
        subprocess.run(["zip", "-q", "-9", "-X", out, "-@"], cwd=folder(kind), stdin=names_in,
                       stdout=subprocess.DEVNULL, env=ENV, check=True)
    return time.perf_counter() - start, out


try:
    rows = []
    for kind in KINDS + [LARGE_ROW]:
        kept, left_out = names(kind)
        listing = os.path.join(PRIVATE, kind + ".list")
        with open(listing, "w") as f:
            f.write("".join(n + "\n" for n in kept))
        # 7-Zip adds a listed folder with all it holds: it gets the files
        # alone, and so writes no folder entries (a few bytes in its favour).
        file_listing = os.path.join(PRIVATE, kind + ".files")
        with open(file_listing, "w") as f:
            f.write("".join(n + "\n" for n in kept if not n.endswith("/")))
        ours, single, theirs = [], [], []
        for _ in range(rounds):
            seconds, zip_file = info_zip(kind, listing)
            theirs.append(seconds)
            seconds, package = pack(kind, left_out)
            ours.append(seconds)
            single.append(pack(kind, left_out, "-j", "1")[0])
        zip_size, our_size = os.path.getsize(zip_file), zip_part(package)
        seven = fresh(os.path.join(PRIVATE, kind + "-7z.zip"))
        run([SEVENZIP, "a", "-tzip", "-mx=9", "-bso0", "-bsp0", seven, "@" + file_listing], cwd=folder(kind))
        seven_size = os.path.getsize(seven)
        best_seconds, best = pack(kind, left_out, "--best")
        best_size = zip_part(best)
        rows.append((kind, zip_size, our_size, seven_size, best_size,
                     statistics.median(theirs), statistics.median(ours), statistics.median(single), best_seconds))
        print(f"   {kind}: done ({len(left_out)} names left out by case)", file=sys.stderr)
finally:
    shutil.rmtree(PRIVATE, ignore_errors=True)

print(f"== pack: sizes in bytes (ZIP parts), times medians of {rounds} rounds, ksfx on all processors "
      "and on one (-j 1)")
print("| kind | zip -9 -X | ksfx pack | ratio | 7zz -mx=9 | ksfx pack --best | ratio "
      "| zip -9 s | ksfx pack s | speed | -j 1 s | -j 1 speed | --best s |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for kind, z, o, s, b, zt, ot, jt, bt in rows:
    print(f"| {kind} | {z:,} | {o:,} | {o / z:.3f} | {s:,} | {b:,} | {b / s:.3f} "
          f"| {zt:.2f} | {ot:.2f} | {zt / ot:.2f} | {jt:.2f} | {zt / jt:.2f} | {bt:.2f} |")


def up(ratio, places):
    """ratio rounded up, so that a worst size printed as 1.000 is no larger."""
    return math.ceil(ratio * 10 ** places - 1e-9) / 10 ** places


def down(ratio, places):
    """ratio rounded down, so that a worst speed printed as 1.00 is no slower."""
    return math.floor(ratio * 10 ** places + 1e-9) / 10 ** places


print(f"pack size vs zip -9: max {up(max(o / z for _, z, o, *_ in rows), 3):.3f}")
print(f"pack --best size vs 7zz -mx=9: max {up(max(b / s for _, _, _, s, b, *_ in rows), 3):.3f}")
print(f"pack speed vs zip -9: min {down(min(zt / ot for *_, zt, ot, _, _ in rows), 2):.2f}")
print(f"pack -j 1 speed vs zip -9: min {down(min(zt / jt for *_, zt, _, jt, _ in rows), 2):.2f}")
large = next(r for r in rows if r[0] == LARGE_ROW)
print(f"one large file, all processors / -j 1: {large[6] / large[7]:.2f}")
