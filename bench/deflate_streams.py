#!/usr/bin/env python3
"""deflate_streams.py CORPUS ARCHIVES OUTDIR: the raw DEFLATE streams of the
benchmark archives, one file per kind of content (OUTDIR/KIND.streams), and a
degenerate stream of many tiny fixed blocks made from the corpus.

A .streams file holds records of: compressed size (u32, little-endian),
uncompressed size (u32), then the compressed bytes.
"""
import os
import struct
import sys
import zipfile
import zlib

corpus, archives, out = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(out, exist_ok=True)

# Kind of an entry, from its path in the corpus.
KINDS = [("large/python-sources.txt", "text"), ("text/", "text"), ("bin/", "binaries"),
         ("media/", "media"), ("gen/", "records"), ("large/app.log", "logs"),
         ("large/random.bin", "random"), ("small/", "small-files")]


def kind(name):
    return next((k for prefix, k in KINDS if name.startswith(prefix)), None)


streams = {}
for archive in ("big.zip", "big-7z.zip"):  # zip -9 and 7zz -mx=9
    with open(os.path.join(archives, archive), "rb") as f:
        raw = f.read()
    for info in zipfile.ZipFile(os.path.join(archives, archive)).infolist():
        if info.compress_type != zipfile.ZIP_DEFLATED or not kind(info.filename):
            continue
        at = info.header_offset
        name_length, extra_length = struct.unpack_from("<HH", raw, at + 26)
        start = at + 30 + name_length + extra_length
        data = raw[start:start + info.compress_size]
        streams.setdefault(kind(info.filename), []).append((data, info.file_size))

# Tiny fixed blocks: the start of the Python text, a partial flush every 32
# bytes, each one ending a fixed block and adding an empty one.
text = open(os.path.join(corpus, "large", "python-sources.txt"), "rb").read(4 << 20)
c = zlib.compressobj(6, zlib.DEFLATED, -15, 8, zlib.Z_FIXED)
pieces = []
for at in range(0, len(text), 32):
    pieces.append(c.compress(text[at:at + 32]))
    pieces.append(c.flush(zlib.Z_PARTIAL_FLUSH))
pieces.append(c.flush())
streams["tiny-fixed-blocks"] = [(b"".join(pieces), len(text))]

for k, records in streams.items():
    with open(os.path.join(out, k + ".streams"), "wb") as f:
        for data, size in records:
            f.write(struct.pack("<II", len(data), size) + data)
    print(f"{k}: {len(records)} streams, {sum(s for _, s in records):,} bytes", file=sys.stderr)
