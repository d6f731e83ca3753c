#!/usr/bin/env python3
"""make_corpus.py OUTDIR: the benchmark corpus, about 212 MB in 12,724 files,
and its manifest on stdout.

Every byte comes from random.Random generators seeded with fixed strings,
whose numbers are the same on every platform and Python 3 release, and from
no sum of floats (Python 3.12 changed how sum() rounds them), so that the
corpus is the same on every machine; the manifest's digest shows it. The
kinds and their sizes:

  text/             19.6 MB  2,212 C and C++ headers
  large/python-sources.txt   10.3 MB of Python modules, one after another
  bin/              58.6 MB  382 executables and shared libraries, one of 35 MB
  media/            16.9 MB  111 PNG, 5 JPEG, 8 WebP images (already compressed)
  gen/              30 MB    customer records as CSV, JSON lines and XML
  large/app.log     40 MB    a server's log, highly compressible
  large/random.bin  16 MiB   random bytes, incompressible
  small/            20.4 MB  10,000 files of 0 to 4 KiB (slices of the Python
                             text) in 100 folders

Each kind draws from a generator of its own, so that changing one leaves the
others as they were (but for the small files, cut from the Python text).
"""
import hashlib
import os
import random
import sys

from corpus import binaries, logs, media, records, sizes, source_text, words

MB = 1_000_000
TIME = 1704110400  # 2024-01-01 12:00 UTC: fixed times make the archives reproducible

# Files per octave of size (see sizes.py), and the total bytes, of each kind.
HEADERS = ({3: 1, 5: 23, 6: 8, 7: 7, 8: 46, 9: 101, 10: 181, 11: 400, 12: 518, 13: 416,
            14: 232, 15: 154, 16: 79, 17: 36, 18: 9, 19: 1}, 19_607_298)
# Where headers go, and the library each folder belongs to.
HEADER_ROOTS = {"kr": "kr", "kr/sys": "kr", "kr/bits": "kr", "linux": "linux", "asm": "asm",
                "c++/12": "std", "c++/12/bits": "std", "c++/12/ext": "gnu_cxx"}
PYTHON_TEXT = 10_334_698
COMPILER = 35_464_168
BINARIES = ({14: 13, 15: 221, 16: 82, 17: 42, 18: 17, 19: 1, 20: 2, 21: 2, 22: 1}, 23_122_192)
PNGS = ({7: 1, 8: 2, 11: 4, 12: 5, 13: 14, 14: 35, 15: 33, 16: 9, 17: 5, 18: 2, 20: 1}, 3_079_232)
JPEGS = ({16: 5}, 266_621)
WEBPS = ({8: 1, 19: 1, 20: 2, 21: 2, 22: 1, 23: 1}, 13_549_320)
RECORDS = 10 * MB  # each of data.csv, data.json, data.xml
LOG = 40 * MB
RANDOM = 16 << 20
SMALL_FILES = 10_000


def generator(kind):
    return random.Random("kestrune-bench " + kind)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("ascii"))


def folder_names(rng, vocabulary, roots, count):
    """count distinct folder names, each a word under one of roots."""
    names = dict.fromkeys(f"{rng.choice(roots)}/{vocabulary.pick()}" for _ in range(count * 4))
    return list(names)[:count]


def make_headers(out, prose, identifiers):
    rng = generator("headers")
    places = folder_names(rng, identifiers, list(HEADER_ROOTS), 96)
    for i, size in enumerate(sizes.spread(rng, *HEADERS)):
        folder = rng.choice(places)
        root = folder.rsplit("/", 1)[0]
        name = f"{identifiers.pick()}{i}"
        text = source_text.c_header(rng, prose, identifiers, HEADER_ROOTS[root], name, size,
                                    root.startswith("c++"))
        write(f"{out}/text/include/{folder}/{name}.h", text)


def make_python_text(out, prose, identifiers):
    """The modules, one after another; returned, as the small files' source."""
    rng = generator("python")
    modules, length = [], 0
    while length < PYTHON_TEXT:
        modules.append(source_text.python_module(rng, prose, identifiers, rng.randrange(1000, 60000)))
        length += len(modules[-1])
    text = "".join(modules)[:PYTHON_TEXT].encode("ascii")
    write(f"{out}/large/python-sources.txt", text)
    return text


def make_binaries(out, prose, identifiers):
    rng = generator("binaries")
    write(f"{out}/bin/usr/libexec/kr/cc1",
          binaries.elf_file(rng, binaries.Code(rng, binaries.COMPILER_IDIOM_SHARE),
                            words.Prose(prose, 200), identifiers, COMPILER,
                            binaries.COMPILER_SHARES, binaries.COMPILER_MIX))
    code = binaries.Code(rng, binaries.IDIOM_SHARE)
    for i, size in enumerate(sizes.spread(rng, *BINARIES)):
        folder = "lib" if i < 20 else "usr/bin" if i < 125 else "usr/lib/kr/modules"
        suffix = ".so" if folder != "usr/bin" else ""
        write(f"{out}/bin/{folder}/{identifiers.pick()}{i}{suffix}",
              binaries.elf_file(rng, code, words.Prose(prose, 60), identifiers, size))


def make_media(out, identifiers):
    rng = generator("media")
    icons = folder_names(rng, identifiers, ["icons/256x256", "icons/512x512", "themes"], 40)
    for i, size in enumerate(sizes.spread(rng, *PNGS)):
        write(f"{out}/media/{rng.choice(icons)}/{identifiers.pick()}-{i}.png", media.png(rng, size))
    for i, size in enumerate(sizes.spread(rng, *JPEGS)):
        write(f"{out}/media/themes/{identifiers.pick()}{i}/login/preview.jpg", media.jpeg(rng, size))
    for i, size in enumerate(sizes.spread(rng, *WEBPS)):  # every other one even
        write(f"{out}/media/backgrounds/{identifiers.pick()}-{i}.webp", media.webp(rng, size, i % 2))


def make_records(out):
    table = records.Records(generator("records"))
    for form in ("csv", "json", "xml"):
        write(f"{out}/gen/data.{form}", records.lines_until(RECORDS, getattr(table, form)))
    write(f"{out}/large/app.log", records.lines_until(LOG, logs.Log(generator("log")).line))


def make_small_files(out, text):
    rng = generator("small files")
    for i in range(SMALL_FILES):
        size = rng.randrange(4097)
        at = rng.randrange(len(text) - size)
        write(f"{out}/small/d{i // 100:03d}/f{i:05d}.txt", text[at:at + size])


def settle(out):
    """Fixed modes and times on everything, the folders' last."""
    for root, dirs, files in os.walk(out, topdown=False):
        for name in files:
            path = os.path.join(root, name)
            os.chmod(path, 0o755 if path.startswith(f"{out}/bin/") else 0o644)
            os.utime(path, (TIME, TIME))
        os.chmod(root, 0o755)
        os.utime(root, (TIME, TIME))


def manifest(out):
    """Files and bytes per top folder, the folder count, and a digest of
    every file's name and contents."""
    groups, digest, folders = {}, hashlib.sha256(), 0
    for root, dirs, files in sorted(os.walk(out)):
        folders += len(dirs)
        for name in sorted(files):
            path = os.path.join(root, name)
            relative = os.path.relpath(path, out)
            data = open(path, "rb").read()
            group = groups.setdefault(relative.split("/")[0], [0, 0])
            group[0] += 1
            group[1] += len(data)
            digest.update(relative.encode() + b"\0" + hashlib.sha256(data).digest())
    lines = ["# corpus manifest", f"{'group':8} {'files':>8} {'bytes':>12}"]
    lines += [f"{g:8} {n:8} {b:12}" for g, (n, b) in sorted(groups.items())]
    lines.append(f"{'total':8} {sum(n for n, _ in groups.values()):8} "
                 f"{sum(b for _, b in groups.values()):12}")
    lines += [f"directories: {folders}", f"digest: {digest.hexdigest()[:16]}"]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py OUTDIR")
    out = sys.argv[1].rstrip("/")
    if os.path.exists(out) and os.listdir(out):
        sys.exit(f"{out} is not empty: not writing over it")
    rng = generator("words")
    prose = words.Vocabulary(rng, words.made_up(rng, 1500, 3, words.COMMON))
    identifiers = words.Vocabulary(rng, words.made_up(rng, 2500, 2))
    make_headers(out, prose, identifiers)
    text = make_python_text(out, prose, identifiers)
    make_binaries(out, prose, identifiers)
    make_media(out, identifiers)
    make_records(out)
    write(f"{out}/large/random.bin", generator("random").randbytes(RANDOM))
    make_small_files(out, text)
    settle(out)
    print(manifest(out))


if __name__ == "__main__":
    main()
