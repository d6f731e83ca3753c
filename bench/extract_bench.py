#!/usr/bin/env python3
"""extract_bench.py KSFX STUB ARCHIVES ROUNDS: whole-extraction times of
`ksfx extract` against Info-ZIP unzip, 7-Zip (7zz, or 7z where that is its
name) and bsdtar on the same archives, each extracting to a fresh folder
inside a temporary folder of this run's own (on tmpfs, in /dev/shm, where
the system has room there), the tools interleaved round by round. Prints a
Markdown table of medians, the peak memory of ksfx extract, and the line
"extract vs best peer: min R.RR median R.RR" (R = the fastest peer's median
/ ours, per archive; of the AES archive, which unzip cannot read, the
faster of 7-Zip and bsdtar)."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ksfx, stub, archives, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
SEVENZIP = shutil.which("7zz") or shutil.which("7z") or sys.exit("no 7zz or 7z")
PEERS = ["unzip", os.path.basename(SEVENZIP), "bsdtar"]
# Each archive with its password and the peers that read it: unzip reads
# no AES entries.
ARCHIVES = [("big.zip", "", PEERS), ("big-7z.zip", "", PEERS), ("small-files.zip", "", PEERS),
            ("stored.zip", "", PEERS), ("crypt.zip", "secret", PEERS), ("aes256.zip", "secret", PEERS[1:])]
# In memory, so that the disk does not time the tools, when there is room for
# the largest archive's files (a container's /dev/shm may have 64 MB); of this
# run's own, so that two runs do not meet.
MEMORY = "/dev/shm"
if not os.access(MEMORY, os.W_OK) or shutil.disk_usage(MEMORY).free < 1 << 30:
    MEMORY = None
PRIVATE = tempfile.mkdtemp(prefix="ksfx-extract-bench-", dir=MEMORY)
OUT = os.path.join(PRIVATE, "out")
PACKAGES = os.path.join(os.path.dirname(archives.rstrip("/")), "bench-packages")


def tools(archive, package, password, peers):
    """The command of ksfx and of each of peers extracting archive into OUT."""
    every = {
        "ksfx": [ksfx, "extract", "-q", "-d", OUT] + (["-p", password] if password else []) + [package],
        "unzip": ["unzip", "-q", "-o"] + (["-P", password] if password else []) + [archive, "-d", OUT],
        PEERS[1]: [SEVENZIP, "x", "-y", "-bso0", "-bsp0", "-o" + OUT]
        + (["-p" + password] if password else []) + [archive],
        "bsdtar": ["bsdtar", "-x", "-f", archive, "-C", OUT] + (["--passphrase", password] if password else []),
    }
    return {tool: command for tool, command in every.items() if tool == "ksfx" or tool in peers}


def fresh_output():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)


def run(command):
    """Seconds the command takes."""
    fresh_output()
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}")
    return seconds


def peak_memory(command):
    """The command's peak resident memory in KiB, as /usr/bin/time -v reports it."""
    fresh_output()
    result = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    line = next(l for l in result.stderr.splitlines() if "Maximum resident set size" in l)
    return int(line.split(":")[1])


def measure():
    """Each tool's times and ksfx's peak memory, per archive."""
    os.makedirs(PACKAGES, exist_ok=True)
    times, memory = {}, {}
    for name, password, peers in ARCHIVES:
        archive = os.path.join(archives, name)
        package = os.path.join(PACKAGES, name.replace(".zip", ".exe"))
        if not os.path.exists(package) or os.path.getmtime(package) < os.path.getmtime(archive):
            subprocess.run([ksfx, "pack", "--stub", stub, "-o", package, archive], check=True)
        for tool, command in tools(archive, package, password, peers).items():
            times[name, tool] = []
        for _ in range(rounds):
            for tool, command in tools(archive, package, password, peers).items():
                times[name, tool].append(run(command))
        memory[name] = peak_memory(tools(archive, package, password, peers)["ksfx"])
    return times, memory


try:
    times, memory = measure()
finally:
    shutil.rmtree(PRIVATE, ignore_errors=True)

print(f"== extract: whole extraction to {'tmpfs' if MEMORY else 'disk'}, medians of {rounds} "
      "interleaved rounds (seconds)")
print(f"| archive | ksfx extract | {' | '.join(PEERS)} | best peer / ksfx | ksfx peak memory |")
print("|---|---:|---:|---:|---:|---:|---:|")
ratios = []
for name, _, peers in ARCHIVES:
    median = {tool: statistics.median(times[name, tool]) for tool in ["ksfx"] + peers}
    ratio = min(median[p] for p in peers) / median["ksfx"]
    ratios.append(ratio)
    cells = " | ".join(f"{median[t]:.3f}" if t in median else "-" for t in ["ksfx"] + PEERS)
    print(f"| {name} | {cells} | {ratio:.2f} | {memory[name] / 1024:.1f} MiB |")
print(f"extract vs best peer: min {min(ratios):.2f} median {statistics.median(ratios):.2f}")
