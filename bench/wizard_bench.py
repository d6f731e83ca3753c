#!/usr/bin/env python3
"""The wizard's cost: one package of 100 MB extracted by the stub under Wine
(driven headless through its pages) and by ksfx.exe extract under Wine, in
the same run, rounds interleaved. Prints the medians and, last, the line
"wizard vs console: R.RR" (console time / wizard time; above 1 the wizard is
faster).

Usage: wizard_bench.py SOURCE. Needs the native and win32 builds.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import zipfile

SOURCE = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from wine_session import WineSession, windows  # noqa: E402

BUILD = os.path.join(SOURCE, "build")
WORK = os.path.join(BUILD, "bench-wizard")
ROUNDS = os.environ.get("BENCH_ROUNDS", "5")


def make_package():
    """100 MB in 50 files: text-like (a small vocabulary, compresses about
    3:1) and random (stored by deflate's own choice) in the ratio 4:1."""
    archive = os.path.join(WORK, "bench.zip")
    if not os.path.exists(archive):
        rng = random.Random(100)
        words = [bytes(rng.choice(b"etaoinshrdlucmfw") for _ in range(rng.randint(2, 9)))
                 for _ in range(2000)]
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
            for i in range(50):
                if i % 5 == 4:
                    data = rng.randbytes(2 << 20)
                else:
                    data = b" ".join(rng.choices(words, k=400000))[:2 << 20]
                z.writestr(f"data/file{i:02}.bin", data)
    # Packed anew each time: the stub may have changed.
    subprocess.run([os.path.join(BUILD, "native", "ksfx"), "pack", "--stub",
                    os.path.join(BUILD, "win32", "ksfx-stub.exe"), "--caption", "Benchmark",
                    "-o", os.path.join(WORK, "bench.exe"), archive], check=True,
                   stdout=subprocess.DEVNULL)


def main():
    os.makedirs(WORK, exist_ok=True)
    make_package()
    shutil.copy(os.path.join(BUILD, "win32", "ksfx.exe"), WORK)
    wine = WineSession(os.path.join(WORK, "prefix"))
    log = os.path.join(WORK, "driver.log")
    try:
        wine.use_display(visible=False)
        wine.prepare()
        with open(log, "w") as out:
            code = subprocess.run(
                ["wine", os.path.join(BUILD, "win32", "tests", "e2e", "e2e-driver.exe"), "bench",
                 windows(WORK), windows(WORK)], env=dict(wine.env, KSFX_BENCH_ROUNDS=ROUNDS),
                stdout=out, stderr=subprocess.STDOUT, timeout=1800).returncode
    finally:
        wine.cleanup()
    rounds = [line.split() for line in open(log) if line.startswith("round ")]
    if code != 0 or not rounds:
        sys.exit("wizard bench failed:\n" + open(log).read())
    wizard = statistics.median(float(r[3]) for r in rounds)
    console = statistics.median(float(r[5]) for r in rounds)
    extraction = statistics.median(float(r[7]) for r in rounds)
    print(f"== wizard: 100 MB package under Wine, medians of {len(rounds)} interleaved rounds")
    print(f"stub wizard (start to Complete page)   {wizard:8.0f} ms  {100 / wizard * 1000:6.1f} MB/s")
    print(f"  of which Next to Complete page       {extraction:8.0f} ms  {100 / extraction * 1000:6.1f} MB/s")
    print(f"ksfx.exe extract (start to exit)       {console:8.0f} ms  {100 / console * 1000:6.1f} MB/s")
    print(f"wizard vs console: {console / wizard:.2f}")


if __name__ == "__main__":
    main()
