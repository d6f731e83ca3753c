"""Already compressed media: PNG and JPEG images and WebP pictures, each
with the headers and tables of its format around a payload that looks like
entropy-coded data (bytes nearly evenly spread, a few short repeats). The
payloads are not decodable images: only their statistics matter here, and
they give DEFLATE the little it finds in real media."""
import struct
import zlib


def skewed(rng, collisions):
    """A byte table that maps collisions values onto others: translating
    random bytes through it leaves them slightly uneven, as a Huffman coder's
    output is."""
    table = list(range(256))
    for value in rng.sample(range(256), collisions):
        table[value] = rng.randrange(256)
    return bytes(table)


def entropy_coded(rng, size, regions):
    """size bytes in parts of 64 KiB, each made as one of regions says:
    (collisions, repeats) for random bytes through a table skewed by that
    many collisions, with a repeat of 3 to 10 earlier bytes after one run in
    repeats. DEFLATE stores the even parts and codes the others with a small
    gain."""
    out = bytearray()
    while len(out) < size:
        collisions, repeats = rng.choice(regions)
        table, end = skewed(rng, collisions), len(out) + 65536
        while len(out) < min(size, end):
            out += rng.randbytes(rng.randrange(8, 160)).translate(table)
            if rng.random() < repeats and len(out) > 8192:
                at = len(out) - rng.choice([rng.randrange(16, 256), rng.randrange(256, 4096),
                                            rng.randrange(4096, 8192)])
                out += out[at:at + rng.randrange(3, 11)]
    return bytes(out[:size])


def chunk(kind, data):
    """A PNG chunk: length, type, data and the CRC of type and data."""
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def metadata(rng):
    """An XMP packet as drawing programs leave in the images they save."""
    stamp = f"20{rng.randrange(10, 24)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
    ident = rng.randbytes(16).hex()
    history = "".join(
        f'     <rdf:li stEvt:action="{rng.choice(["created", "saved", "converted"])}" '
        f'stEvt:instanceID="xmp.iid:{rng.randbytes(16).hex()}" stEvt:when="{stamp}T'
        f'{rng.randrange(24):02d}:{rng.randrange(60):02d}:{rng.randrange(60):02d}" '
        f'stEvt:softwareAgent="Inkscape 1.{rng.randrange(4)}"/>\n' for _ in range(rng.randint(1, 12)))
    return ('XML:com.adobe.xmp\0\0\0\0\0<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
            ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            f'  <rdf:Description rdf:about="" xmp:CreateDate="{stamp}" xmp:ModifyDate="{stamp}"\n'
            f'    xmpMM:DocumentID="xmp.did:{ident}" xmpMM:InstanceID="xmp.iid:{ident}">\n'
            f'   <xmpMM:History>\n    <rdf:Seq>\n{history}    </rdf:Seq>\n   </xmpMM:History>\n'
            '  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end="r"?>').encode()


def png(rng, size):
    """Signature, header, resolution, maybe the drawing program's metadata,
    one image data chunk, end."""
    side = rng.choice([16, 24, 32, 48, 64, 128, 256, 512])
    head = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)))
    if size > 4096 and rng.random() < 0.7:
        head += chunk(b"iTXt", metadata(rng))
    payload = entropy_coded(rng, max(0, size - len(head) - 24), [(0, 0), (16, 0.5), (32, 1)])
    return (head + chunk(b"IDAT", payload) + chunk(b"IEND", b""))[:size]


def jpeg(rng, size):
    """Start of image, JFIF header, quantisation and Huffman tables, frame
    and scan headers, the scan with its 0xFF bytes stuffed, end of image."""
    quant = bytes(min(255, 2 + i // 3 + rng.randrange(3)) for i in range(64))
    counts = bytes(rng.choice([0, 1, 2, 3, 5]) for _ in range(16))  # codes of each length
    huffman = counts + rng.randbytes(20)
    head = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00"
            + b"".join(b"\xff\xdb\x00\x43" + bytes([t]) + quant for t in (0, 1))
            + b"\xff\xc0\x00\x11\x08\x02\x58\x03\x20\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
            + b"".join(b"\xff\xc4" + struct.pack(">H", 3 + len(huffman)) + bytes([t]) + huffman
                       for t in (0, 1, 16, 17))
            + b"\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
    scan = entropy_coded(rng, max(0, size - len(head) - 2), [(16, 0.5), (32, 1)])
    scan = scan.replace(b"\xff", b"\xff\x00")[:max(0, size - len(head) - 2)]
    return head + scan + b"\xff\xd9"


def webp(rng, size, even):
    """A RIFF file holding one lossy VP8 frame, whose arithmetic coding
    leaves DEFLATE nothing at all when even, and very little otherwise."""
    regions = [(0, 0)] if even else [(0, 0), (0, 0), (0, 0), (0, 0), (8, 0.1)]
    frame = (b"\x9d\x01\x2a" + struct.pack("<HH", 4096, 4096)
             + entropy_coded(rng, max(0, size - 30), regions))
    tag = struct.pack("<I", rng.randrange(1 << 24))[:3]
    body = b"WEBP" + b"VP8 " + struct.pack("<I", len(frame) + 3) + tag + frame
    return (b"RIFF" + struct.pack("<I", len(body)) + body)[:size]
