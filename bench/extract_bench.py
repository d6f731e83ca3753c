#!/usr/bin/env python3
"""extract_bench.py KSFX STUB ARCHIVES ROUNDS: whole-extraction times of
`ksfx extract` against Info-ZIP unzip, 7zz and bsdtar on the same archives,
each extracting to a fresh folder on tmpfs, the tools interleaved round by
round. Prints a Markdown table of medians, the peak memory of ksfx extract,
and the line "extract vs best peer: min R.RR median R.RR" (R = the fastest
peer's median / ours, per archive)."""
import os
import shutil
import statistics
import subprocess
import sys
import time

ksfx, stub, archives, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
ARCHIVES = [("big.zip", ""), ("big-7z.zip", ""), ("small-files.zip", ""), ("stored.zip", ""),
            ("crypt.zip", "secret")]
OUT = "/dev/shm/ksfx-extract-bench"
PACKAGES = os.path.join(os.path.dirname(archives.rstrip("/")), "bench-packages")


def tools(archive, package, password):
    """The command of each tool extracting archive into OUT."""
    return {
        "ksfx": [ksfx, "extract", "-q", "-d", OUT] + (["-p", password] if password else []) + [package],
        "unzip": ["unzip", "-q", "-o"] + (["-P", password] if password else []) + [archive, "-d", OUT],
        "7zz": ["7zz", "x", "-y", "-bso0", "-bsp0", "-o" + OUT] + (["-p" + password] if password else []) + [archive],
        "bsdtar": ["bsdtar", "-x", "-f", archive, "-C", OUT] + (["--passphrase", password] if password else []),
    }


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


os.makedirs(PACKAGES, exist_ok=True)
times, memory = {}, {}
for name, password in ARCHIVES:
    archive = os.path.join(archives, name)
    package = os.path.join(PACKAGES, name.replace(".zip", ".exe"))
    if not os.path.exists(package) or os.path.getmtime(package) < os.path.getmtime(archive):
        subprocess.run([ksfx, "pack", "--stub", stub, "-o", package, archive], check=True)
    for tool, command in tools(archive, package, password).items():
        times[name, tool] = []
    for _ in range(rounds):
        for tool, command in tools(archive, package, password).items():
            times[name, tool].append(run(command))
    memory[name] = peak_memory(tools(archive, package, password)["ksfx"])
shutil.rmtree(OUT, ignore_errors=True)

peers = ["unzip", "7zz", "bsdtar"]
print(f"== extract: whole extraction to tmpfs, medians of {rounds} interleaved rounds (seconds)")
print("| archive | ksfx extract | unzip | 7zz | bsdtar | best peer / ksfx | ksfx peak memory |")
print("|---|---:|---:|---:|---:|---:|---:|")
ratios = []
for name, _ in ARCHIVES:
    median = {tool: statistics.median(times[name, tool]) for tool in ["ksfx"] + peers}
    ratio = min(median[p] for p in peers) / median["ksfx"]
    ratios.append(ratio)
    cells = " | ".join(f"{median[t]:.3f}" for t in ["ksfx"] + peers)
    print(f"| {name} | {cells} | {ratio:.2f} | {memory[name] / 1024:.1f} MiB |")
print(f"extract vs best peer: min {min(ratios):.2f} median {statistics.median(ratios):.2f}")
