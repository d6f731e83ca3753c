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
ksfx pack at its default level on all processors.

Prints a Markdown table and then the lines
  pack size vs zip -9: max R.RRR              (ours / zip's, worst kind)
  pack --best size vs 7zz -mx=9: max R.RRR    (ours --best / 7-Zip's)
  pack speed vs zip -9: min R.RR              (zip's time / ours, worst kind)"""
import json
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


def pack(kind, *options):
    out = fresh(os.path.join(PRIVATE, kind + ".exe"))
    return run([ksfx, "pack", "-q", "--stub", stub, *options, "-o", out, os.path.join(corpus, kind)]), out


def info_zip(kind):
    out = fresh(os.path.join(PRIVATE, kind + ".zip"))
    return run(["zip", "-q", "-r", "-9", "-X", out, "."], cwd=os.path.join(corpus, kind)), out


try:
    rows = []
    for kind in KINDS:
        ours, theirs = [], []
        for _ in range(rounds):
            seconds, zip_file = info_zip(kind)
            theirs.append(seconds)
            seconds, package = pack(kind)
            ours.append(seconds)
        zip_size, our_size = os.path.getsize(zip_file), zip_part(package)
        seven = fresh(os.path.join(PRIVATE, kind + "-7z.zip"))
        run([SEVENZIP, "a", "-tzip", "-mx=9", "-bso0", "-bsp0", seven, "."], cwd=os.path.join(corpus, kind))
        seven_size = os.path.getsize(seven)
        best_seconds, best = pack(kind, "--best")
        best_size = zip_part(best)
        rows.append((kind, zip_size, our_size, seven_size, best_size,
                     statistics.median(theirs), statistics.median(ours), best_seconds))
        print(f"   {kind}: done", file=sys.stderr)
finally:
    shutil.rmtree(PRIVATE, ignore_errors=True)

print(f"== pack: sizes in bytes (ZIP parts), times medians of {rounds} rounds, ksfx on all processors")
print("| kind | zip -9 -X | ksfx pack | ratio | 7zz -mx=9 | ksfx pack --best | ratio "
      "| zip -9 s | ksfx pack s | speed | --best s |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for kind, z, o, s, b, zt, ot, bt in rows:
    print(f"| {kind} | {z:,} | {o:,} | {o / z:.3f} | {s:,} | {b:,} | {b / s:.3f} "
          f"| {zt:.2f} | {ot:.2f} | {zt / ot:.2f} | {bt:.2f} |")
print(f"pack size vs zip -9: max {max(o / z for _, z, o, *_ in rows):.3f}")
print(f"pack --best size vs 7zz -mx=9: max {max(b / s for _, _, _, s, b, *_ in rows):.3f}")
print(f"pack speed vs zip -9: min {min(zt / ot for *_, zt, ot, _ in rows):.2f}")
