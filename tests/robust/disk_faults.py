#!/usr/bin/env python3
"""disk_faults.py KSFX STUB SHIM: extraction onto a disk that fills up or
fails, through the preload shim (write_shim.c): after a budget of bytes
every write below the destination fails with ENOSPC or EIO.

The package holds folders, an empty file, deflated files and a stored one,
up to 300 KB, written in archive order; the budgets run out before the first
byte, after one, inside the first file, exactly at the end of a file, inside
a later file and at the last byte. Required for each budget and error:
extract exits non-zero; every file left below the destination is whole (no
partial file stays); every payload file that is not there whole is named on
a line "failed: NAME (cannot write it: REASON)", REASON the system's text of
the shim's error. A budget of the whole payload, and a run without the
shim, must give exit 0 and the whole tree.
"""
import errno
import os
import random
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from payload import (expected_tree, info_zip, pack, run_ksfx, text_lines, tree_difference,  # noqa: E402
                     tree_on_disk)

LISTED_FAILURES = 30

# In archive order, which is the order of the writes; .bin is stored.
FILES = {
    "docs/": None,
    "docs/guide.txt": text_lines(900, 11),
    "docs/empty.txt": b"",
    "bin/": None,
    "bin/tool.bin": random.Random(12).randbytes(120000),
    "data/": None,
    "data/tables.dat": text_lines(2000, 13) + random.Random(14).randbytes(150000),
    "data/readme.txt": text_lines(40, 15),
}


def budgets():
    """(budget, what it cuts) rows, and whether the run must succeed."""
    sizes = [(name, len(data)) for name, data in FILES.items() if data]
    ends, total = [], 0
    for name, size in sizes:
        total += size
        ends.append(total)
    (first, first_size), (second, _), (third, third_size), (last, _) = sizes
    return [
        (0, "no byte", False),
        (1, f"1 byte of {first}", False),
        (first_size // 2, f"half of {first}", False),
        (ends[0], f"the end of {first}", False),
        (ends[1], f"the end of {second}", False),
        (ends[1] + third_size // 3, f"a third of {third}", False),
        (total - 1, f"all but the last byte of {last}", False),
        (total, "the whole payload", True),
    ]


def check_run(ksfx, package, tree, work, env, must_succeed):
    """Problems of one extraction into a fresh folder, under env (None: no
    shim)."""
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    reason = ""
    if env:
        reason = f"(cannot write it: {os.strerror(getattr(errno, env['KSFX_SHIM_ERRNO']))})"
        env = dict(os.environ, KSFX_SHIM_DIR=out, **env)
    code, output = run_ksfx(ksfx, ["extract", "-d", out, package], work, env)
    found = tree_on_disk(out)
    problems = []
    if code is None:
        problems.append("extract did not end")
    elif must_succeed:
        if code != 0:
            problems.append(f"exit {code}")
        difference = tree_difference(tree, found)
        if difference:
            problems.append(difference)
    else:
        if code == 0:
            problems.append("exit 0")
        failed = [line[len("failed: "):].strip() for line in output.splitlines()
                  if line.startswith("failed: ")]
        named = {line.rsplit(" (", 1)[0] for line in failed}
        for line in failed:
            if not line.endswith(" " + reason):
                problems.append(f"failed: {line} does not say {reason}")
        for name, data in sorted(found.items()):
            if data is not None and name not in tree:
                problems.append(f"{name} left behind, not in the payload")
            elif data is not None and tree[name] != data:
                problems.append(f"{name} left with {len(data)} of {len(tree[name] or b'')} bytes")
        for name, data in sorted(tree.items()):
            if data is not None and found.get(name) != data and name not in named:
                problems.append(f"{name} not whole and not named as failed")
    said = " | ".join(output.strip().splitlines()[:3])
    return code, problems, said


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    ksfx, stub, shim = (os.path.abspath(a) for a in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="ksfx-disk-faults-")
    failures = []
    try:
        archive, package = os.path.join(work, "payload.zip"), os.path.join(work, "setup.exe")
        info_zip(work, FILES, archive)
        pack(ksfx, stub, archive, package)
        tree = expected_tree(archive)
        rows = [("no shim", None, True)]
        for budget, what, must_succeed in budgets():
            for error in ("ENOSPC", "EIO"):
                env = {"LD_PRELOAD": shim, "KSFX_SHIM_BUDGET": str(budget), "KSFX_SHIM_ERRNO": error}
                rows.append((f"budget {budget} ({what}), {error}", env, must_succeed))
        for label, env, must_succeed in rows:
            code, problems, said = check_run(ksfx, package, tree, work, env, must_succeed)
            if problems:
                failures.append(f"{label}: exit {code}: {'; '.join(problems)}; said: {said}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in failures[:LISTED_FAILURES]:
        print(line[:400])
    print(f"{len(failures)} of {len(rows)} runs failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
