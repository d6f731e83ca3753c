"""Executables and shared libraries: files laid out as x86-64 ELF files are
(a header, dynamic symbols and their names, relocations, machine code,
read-only data, unwind records, writable data, each part aligned to a page),
with contents of the same kinds: instructions drawn from the common forms a
compiler emits, strings, tables of small numbers and addresses."""
import itertools
import struct

from .words import falling

PAGE = 4096

# Parts of the file other than machine code, as shares of the whole; the
# rest is code. A compiler holds more tables than most programs.
SHARES = {"dynsym": 0.025, "dynstr": 0.04, "rela": 0.02, "rodata": 0.17, "eh_frame": 0.075,
          "data": 0.02}
COMPILER_SHARES = dict(SHARES, rodata=0.23)
COMPILER_MIX = (1, 1, 8, 3)

# The push and the pop of each register a function saves, and the sets of
# them functions save.
SAVES = {"rbp": (b"\x55", b"\x5d"), "rbx": (b"\x53", b"\x5b"), "r12": (b"\x41\x54", b"\x41\x5c"),
         "r13": (b"\x41\x55", b"\x41\x5d"), "r14": (b"\x41\x56", b"\x41\x5e"),
         "r15": (b"\x41\x57", b"\x41\x5f")}
SAVED = [["rbp"], ["r15", "r14", "r13", "r12", "rbp", "rbx"], ["r12", "rbp", "rbx"], ["rbx"],
         ["rbp", "rbx"], ["r13", "r12", "rbp", "rbx"], []]
# No-operations of each length from 0 to 15 bytes, to align functions.
NOPS = [b"", b"\x90", b"\x66\x90", b"\x0f\x1f\x00", b"\x0f\x1f\x40\x00", b"\x0f\x1f\x44\x00\x00",
        b"\x66\x0f\x1f\x44\x00\x00", b"\x0f\x1f\x80\x00\x00\x00\x00",
        b"\x0f\x1f\x84\x00\x00\x00\x00\x00", b"\x66\x0f\x1f\x84\x00\x00\x00\x00\x00",
        b"\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00", b"\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
        b"\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
        b"\x66\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
        b"\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00",
        b"\x66\x66\x66\x66\x66\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00"]
SECTION_NAMES = [""] + """.note.gnu.property .note.gnu.build-id .note.ABI-tag .hash .gnu.hash
.dynsym .dynstr .gnu.version .gnu.version_r .rela.dyn .rela.plt .relr.dyn .init .plt .plt.got
.text .fini .rodata .eh_frame_hdr .eh_frame .init_array .fini_array .dynamic .got .got.plt .data
.bss .gnu_debuglink .shstrtab""".split()
FORMATS = ["", "", " %qs", " %d", " %<%s%>"]  # as a compiler's messages end
IDIOMS = 3000
# The share of idioms in the code of most programs, and in a compiler's,
# written in C++ whose templates give much code the same shape.
IDIOM_SHARE = 15  # percent
COMPILER_IDIOM_SHARE = 30
REX = [b"", b"\x48", b"\x4c", b"\x49", b"\x4d", b"\x41", b"\x44", b"\x45"]
REX_WEIGHTS = [5, 6, 2, 2, 1, 1, 1, 1]


def rel32(rng, reach):
    """A little-endian displacement to somewhere within reach bytes."""
    return struct.pack("<i", rng.randrange(-reach, reach))


class Code:
    """Instructions in the proportions compiled code holds them: each form
    a class of its own, its variants (registers, stack slots, constants)
    drawn with falling frequency, those of jumps and calls (whose
    displacements differ from one place to the next) evenly."""

    def __init__(self, rng, idiom_share):
        self.rng = rng
        rex = lambda: rng.choices(REX, REX_WEIGHTS)[0]
        reg = lambda: rng.randrange(8)
        disp8 = lambda: bytes([rng.choice([8, 16, 24, 32, 40, 48, 56, 64, 0x78, 0xf8, 0xf0, 0xe8,
                                           0xe0, 0xd8, 0xd0, 0xc8, 0xc0]) + rng.choice([0, 0, 4])])
        forms = [  # (share of instructions, variants, how to make one, drawn evenly)
            (22, 600, lambda: rex() + bytes([rng.choice([0x89, 0x8b, 0x01, 0x29, 0x31, 0x39, 0x85,
                                                         0x21, 0x09, 0x84, 0x38]),
                                             0xc0 | reg() << 3 | reg()])),
            (25, 3000, lambda: rex() + bytes([rng.choice([0x8b, 0x89, 0x8d, 0x39, 0x3b, 0x03, 0x01]),
                                              0x40 | reg() << 3 | rng.choice([0, 1, 2, 3, 5, 6, 7])])
             + disp8()),
            (6, 500, lambda: rex() + bytes([rng.choice([0x8b, 0x89, 0x39, 0x85]),
                                            reg() << 3 | rng.choice([0, 1, 2, 3, 6, 7])])),
            (5, 1500, lambda: rex() + bytes([rng.choice([0x8b, 0x89, 0x8d]), 0x80 | reg() << 3 | reg()])
             + struct.pack("<I", rng.randrange(0x100, 0x2000))),
            (7, 800, lambda: rex() + bytes([0x83, 0xc0 | rng.choice([0, 5, 7, 4, 1]) << 3 | reg(),
                                            rng.choice([1, 2, 4, 8, 0x10, 0x18, 0x20, 0xff, 0x28])])),
            (4, 500, lambda: bytes([0xb8 | reg()]) + struct.pack("<I", rng.choice(
                [0, 1, 2, 3, 4, 8, 16, 0xffffffff, rng.randrange(1 << 12)]))),
            (7, 60000, lambda: rex() + bytes([rng.choice([0x8b, 0x8d, 0x89]), reg() << 3 | 5])
             + rel32(rng, 1 << 22), True),
            (7, 100000, lambda: b"\xe8" + rel32(rng, 1 << 22), True),
            (8, 4096, lambda: bytes([0x70 | rng.randrange(16), rng.randrange(256)]), True),
            (2, 256, lambda: bytes([0xeb, rng.randrange(256)]), True),
            (2, 8000, lambda: bytes([0x0f, 0x80 | rng.randrange(16)]) + rel32(rng, 1 << 12), True),
            (5, 40, lambda: rng.choice([b"\x31\xc0", b"\x85\xc0", b"\x48\x85\xc0", b"\x48\x98",
                                        b"\xc3", b"\x0f\xb6\xc0", b"\x0f\x94\xc0", b"\x45\x31\xc0",
                                        b"\x31\xd2", b"\x48\x85\xff", b"\x0f\x44\xc2"])),
        ]
        self.instructions, weights = [], []
        for share, count, make, *even in forms:
            variants = list(dict.fromkeys(make() for _ in range(count)))
            ranks = [1] * len(variants) if even else falling(len(variants))
            total = sum(ranks)
            self.instructions += variants
            weights += [share * (1 << 40) * w // total for w in ranks]
        # Sequences a compiler emits again and again (setting up a call's
        # arguments, testing a result), fixed once, idiom_share percent of
        # what is drawn.
        cumulative = list(itertools.accumulate(weights))
        idioms = [b"".join(rng.choices(self.instructions, cum_weights=cumulative, k=rng.randint(2, 6)))
                  for _ in range(IDIOMS)]
        share = sum(weights) * idiom_share // (100 - idiom_share)
        ranks = falling(IDIOMS)
        total = sum(ranks)
        self.instructions += idioms
        weights += [share * w // total for w in ranks]
        self.cumulative = list(itertools.accumulate(weights))

    def function(self):
        """Saves registers, makes its stack frame, its body, undoes both,
        returns; a no-operation up to the next 16 bytes."""
        rng = self.rng
        saved = rng.choice(SAVED)
        frame = rng.choice([8, 0x18, 0x28, 0x38, 0x48, 0x68])
        # A function keeps to a few registers and stack slots: a third of its
        # instructions come from a small set of its own.
        n = rng.choice([4, 8, 16, 24, 40, 64, 100, 200, 400]) + rng.randrange(8)
        own = rng.choices(self.instructions, cum_weights=self.cumulative, k=8 + n // 8)
        body = rng.choices(self.instructions, cum_weights=self.cumulative, k=n - n // 3)
        body += rng.choices(own, k=n // 3)
        rng.shuffle(body)
        code = (b"".join(SAVES[r][0] for r in saved) + b"\x48\x83\xec" + bytes([frame])
                + b"".join(body) + b"\x48\x83\xc4" + bytes([frame])
                + b"".join(SAVES[r][1] for r in reversed(saved)) + b"\xc3")
        return code + NOPS[-len(code) % 16]


def symbol_names(rng, words, count):
    """Names as a C++ compiler mangles them."""
    names = []
    for _ in range(count):
        parts = words.picks(rng.randint(1, 3))
        nested = "".join(f"{len(p)}{p}" for p in parts)
        names.append((f"_ZN{nested}E" if len(parts) > 1 else f"_Z{nested}")
                     + rng.choice(["v", "i", "Pc", "RKS_", "PKcz", "ii", "P9tree_node", "m"]))
    return names


def read_only_data(rng, prose, size, mix):
    """Messages and format strings, jump tables, tables of small numbers,
    records, as many of each as mix (four weights) says."""
    out, length = [], 0
    while length < size:
        kind = rng.choices(range(4), mix)[0]
        if kind == 0:
            piece = b"".join((prose.sentence(2, 9)[:-1].lower() + rng.choice(FORMATS)).encode()
                             + b"\0" for _ in range(rng.randint(2, 30)))
        elif kind == 1:  # a switch's jump table: offsets back from it, the cases in order
            at, default = -rng.randrange(1 << 12, 1 << 20), rng.randrange(1 << 12)
            offsets = []
            for _ in range(rng.randint(4, 120)):
                at += rng.choice([0, 4, 8, 12, 16, 24, 32, 48, 64])
                offsets.append(at - default if rng.random() < 0.3 else at)
            piece = b"".join(struct.pack("<i", o) for o in offsets)
        elif kind == 2:  # a table of small numbers, in runs
            width = rng.choice(["<B", "<H", "<I"])
            values = [rng.randrange(rng.choice([2, 4, 16, 64])) for _ in range(rng.randint(8, 64))]
            piece = b"".join(struct.pack(width, v) * rng.randint(1, 8) for v in values)
        else:  # zeroes between aligned objects, and records of several fields
            fields = [rng.randrange(64), rng.randrange(1 << 16), rng.randrange(8)]
            records = []
            for _ in range(rng.randint(1, 40)):
                fields[rng.randrange(3)] += 1
                records.append(struct.pack("<IIHH", *fields, 0))
            piece = bytes(rng.choice([4, 8, 16, 32])) + b"".join(records)
        out.append(piece)
        length += len(piece)
    return b"".join(out)[:size]


def unwind_records(rng, count):
    """One frame description per function: its address, length and how its
    prologue moves the stack."""
    steps = [b"\x41\x0e\x10\x86\x02\x43\x0d\x06", b"\x42\x0e\x10\x8f\x02\x42\x0e\x18\x8e\x03",
             b"\x44\x0e\x20\x83\x04", b"\x41\x0e\x10\x83\x02", b"\x45\x0e\x30\x02"]
    out = []
    at = rng.randrange(1 << 16)
    for i in range(count):
        at += rng.randrange(16, 1024, 16)
        instructions = b"".join(rng.choices(steps, k=rng.randint(1, 4))) + b"\x0e\x08"
        instructions += bytes(-len(instructions) % 4)
        out.append(struct.pack("<IIiI", 12 + len(instructions), 4 * i + 0x18, -at,
                               rng.randrange(16, 2048)) + b"\0" + instructions[1:])
    return b"".join(out)


def elf_file(rng, code, prose, words, size, shares=SHARES, mix=(1, 1, 1, 1)):
    """One file of size bytes, its parts in shares, its read-only data in mix
    (see read_only_data)."""
    # The shares are of what is not padding; a small file is mostly padding.
    parts = {k: int(max(size - 4 * PAGE, size // 3) * v) for k, v in shares.items()}
    names = symbol_names(rng, words, max(1, parts["dynstr"] // 24))
    dynstr = b"\0".join(n.encode() for n in names)[:parts["dynstr"]]
    offsets = [0] + list(itertools.accumulate(len(n) + 1 for n in names))
    dynsym = b"".join(struct.pack("<IBBHQQ", offsets[i], 0x12, 0, 14, 0x1000 + 64 * i,
                                  rng.randrange(8, 600)) for i in range(parts["dynsym"] // 24))
    rela = b"".join(struct.pack("<QQq", 0x200000 + 8 * i, 8, 0x1000 + rng.randrange(1 << 20))
                    for i in range(parts["rela"] // 24))
    data = b"".join(struct.pack("<Q", rng.choice([0, 0x1000 + rng.randrange(1 << 20)]))
                    for _ in range(parts["data"] // 8))
    header = (b"\x7fELF\x02\x01\x01" + bytes(9) + struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0x1040,
              64, size - 64 * 30, 0, 64, 56, 11, 64, 30, 29))
    program = b"".join(struct.pack("<IIQQQQQQ", rng.choice([1, 1, 1, 2, 4, 6]), rng.choice([4, 5, 6]),
                                   i * PAGE, i * PAGE, i * PAGE, PAGE, PAGE, PAGE)
                       for i in range(11))
    first = pad(header + program + dynsym + dynstr + rela)
    unwind = unwind_records(rng, parts["eh_frame"] // 24)[:parts["eh_frame"]]
    rest = pad(read_only_data(rng, prose, parts["rodata"], mix) + unwind) + pad(data)
    sections = section_headers(rng, 30)
    room = size - len(first) - len(rest) - len(sections)
    target = max(0, room - rng.randrange(PAGE // 2))  # the last page of code is partly filled
    text, length = [], 0
    while length < target:
        f = code.function()
        text.append(f)
        length += len(f)
    text = b"".join(text)[:target]
    out = first + text + bytes(max(0, room - len(text))) + rest + sections
    return (out + bytes(max(0, size - len(out))))[:size]


def section_headers(rng, count):
    """The section names and the table that describes each section."""
    names = b"\0".join(n.encode() for n in SECTION_NAMES[:count]) + b"\0"
    at, address, table = 0, 0, [bytes(64)]
    for i in range(1, count):
        size = rng.randrange(8, 1 << rng.randrange(4, 16))
        table.append(struct.pack("<IIQQQQIIQQ", names.find(SECTION_NAMES[i].encode()),
                                 rng.choice([1, 1, 1, 3, 4, 7, 8, 11, 14]), rng.choice([2, 6, 3, 0]),
                                 address, at, size, rng.choice([0, 0, 6, 7]), 0,
                                 rng.choice([1, 4, 8, 16, 32]), rng.choice([0, 0, 8, 16, 24])))
        address += size + rng.randrange(8)
        at += size
    return names + b"".join(table)


def pad(segment):
    """segment with zeroes up to the next page, where the next one starts."""
    return segment + bytes(-len(segment) % PAGE)
