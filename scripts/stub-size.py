#!/usr/bin/env python3
"""What the stub's bytes are spent on: each src/ folder's code and data, the
runtime (src/wizard/runtime.cpp and libgcc's helpers), the import tables,
the resources by kind, the base relocations, the headers and the padding
that rounds each section up to the file alignment; then the headroom left
of the package format's 65,536 bytes.

Usage: stub-size.py MAP LINKED SRC [OPTIMIZED]. MAP is the linker's map of
the stub's objects linked as compiled (ksfx-stub.parts.map), LINKED that
image before padding, SRC the source folder whose subfolders the objects
come from. The parts are read from the map, the resources and the section
sizes from the image; with the padding they must add up to the image's
size, or the report fails. OPTIMIZED is the stub as shipped, linked from the
same objects with link-time optimization, which folds the parts into one
another: the report ends with what that saves and the stub's own size, of
which the headroom is taken.
"""
import collections
import os
import re
import struct
import sys

STUB_SIZE = 65536
# Resource types (winuser.h's RT_ values) by the part they belong to.
RESOURCE_KINDS = {3: "icon", 14: "icon", 5: "dialogs", 24: "manifest", 16: "version"}

map_path, image_path, src = sys.argv[1:4]
image = open(image_path, "rb").read()
optimized = open(sys.argv[4], "rb").read() if len(sys.argv) > 4 else image

# Which src/ folder each source file lies in (the map names an archive's
# objects without their folders).
folder_of = {}
for folder in sorted(os.listdir(src)):
    path = os.path.join(src, folder)
    if os.path.isdir(path):
        for name in os.listdir(path):
            if not name.endswith(".cpp"):
                continue
            if name in folder_of:
                sys.exit(f"stub-size: {name} is in both src/{folder_of[name]} and src/{folder}")
            folder_of[name] = folder


def part_of(output, origin):
    """The part an input section of output belongs to, by the file it came from."""
    if origin == "dll stuff":
        return "relocations"
    member = re.search(r"\(([^()]+)\)$", origin)
    name = member.group(1) if member else os.path.basename(origin)
    archive = os.path.basename(origin[:member.start()]) if member else ""
    if name.endswith(".rc.res"):
        return "resources"
    if name == "runtime.cpp.obj" or archive == "libgcc.a":
        return "runtime"
    if name.endswith(".obj") and name[:-4] in folder_of:
        return "src/" + folder_of[name[:-4]]
    if output in (".idata", ".text") and archive.startswith("lib") and archive != "libengine.a":
        return "imports"  # an import library's tables, and the jumps of calls without dllimport
    return "other: " + name


# Each input section's bytes, from the map: "(name) address size origin"
# (the name may stand on a line of its own), "*fill*" for alignment gaps,
# and the LONG words the linker script writes itself.
parts = collections.defaultdict(lambda: [0, 0])  # part: [code, data]
fill = 0
output = None
pending = None
in_sections = False
for line in open(map_path):
    line = line.rstrip("\n")
    if line.startswith("Linker script and memory map"):
        in_sections = True
        continue
    if not in_sections:
        continue
    top = re.match(r"^(\S+)", line)
    if top:
        output = top.group(1)
        pending = None
        continue
    if output in (None, ".bss", "/DISCARD/") or not output.startswith("."):
        continue  # no file bytes
    entry = re.match(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*(.*)$", line)
    alone = re.match(r"^ (\.\S+)$", line)
    follow = re.match(r"^\s{16,}0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
    if alone:
        pending = alone.group(1)
        continue
    if entry:
        name, size, origin = entry.group(1), int(entry.group(3), 16), entry.group(4)
    elif follow and (pending or follow.group(3).startswith(("LONG", "SHORT", "BYTE"))):
        name, size, origin = pending, int(follow.group(2), 16), follow.group(3)
    else:
        continue
    pending = None
    if size == 0:
        continue
    if name == "*fill*":
        fill += size
    elif name is None:  # a word of the linker script's own
        part = "imports" if output == ".idata" else "runtime"  # the list ends, the constructor list
        parts[part][0 if output == ".text" else 1] += size
    else:
        parts[part_of(output, origin)][0 if output == ".text" else 1] += size

# The image: its headers and sections, and the resources by type.
pe = struct.unpack_from("<I", image, 0x3C)[0]
sections_count, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
optional = pe + 24
header_size = struct.unpack_from("<I", image, optional + 60)[0]
sections = []
for i in range(sections_count):
    name, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", image, optional + optional_size + 40 * i)
    sections.append((name.rstrip(b"\0").decode(), vsize, vaddr, rsize, raw))
linked_end = max(raw + rsize for *_, rsize, raw in sections)
if linked_end != len(image):
    sys.exit(f"stub-size: {image_path} is {len(image)} bytes, its sections end at {linked_end}: not the linked image")

resources = collections.Counter()
rsrc = next((s for s in sections if s[0] == ".rsrc"), None)
if rsrc:
    _, vsize, vaddr, _, raw = rsrc

    def walk(offset, kind, depth):
        named, numbered = struct.unpack_from("<HH", image, raw + offset + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", image, raw + offset + 16 + 8 * i)
            if depth == 0:
                kind = RESOURCE_KINDS.get(ident, f"type {ident}") if not ident & 0x80000000 else "named type"
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, kind, depth + 1)
            else:
                _, size = struct.unpack_from("<II", image, raw + target)
                resources[kind] += size

    walk(0, None, 0)
    resources["directory"] = parts["resources"][1] - sum(resources.values())
    del parts["resources"]

# Padding: the alignment gaps inside sections (the map's fill) and each
# section's tail up to the file alignment. With the headers, the parts and
# the resources it must make up the whole image.
padding = fill + sum(rsize - min(vsize, rsize) for _, vsize, _, rsize, _ in sections)
accounted = header_size + sum(code + data for code, data in parts.values()) + sum(resources.values()) + padding
if accounted != len(image):
    sys.exit(f"stub-size: the map accounts for {accounted} bytes of the image's {len(image)}")

rows = []
folders = sorted(p for p in parts if p.startswith("src/"))
for part in folders + sorted(p for p in parts if not p.startswith("src/") and p != "relocations"):
    code, data = parts[part]
    rows.append((part, code, data))
for kind in ("icon", "dialogs", "manifest", "version", "directory"):
    if resources.get(kind):
        rows.append((f"resources: {kind}", None, resources.pop(kind)))
for kind, size in sorted(resources.items()):
    rows.append((f"resources: {kind}", None, size))
rows.append(("relocations", None, sum(parts["relocations"])))
rows.append(("headers", None, header_size))
rows.append(("padding", None, padding))

print(f"{'part':<24}{'code':>8}{'data':>8}{'bytes':>8}")
for part, code, data in rows:
    shown_code = f"{code:>8}" if code is not None else " " * 8
    shown_data = f"{data:>8}" if code is not None else " " * 8
    print(f"{part:<24}{shown_code}{shown_data}{(code or 0) + data:>8}")
print(f"{'linked image':<24}{'':>16}{len(image):>8}")
if optimized is not image:
    print(f"{'link-time optimization':<24}{'':>16}{len(optimized) - len(image):>8}")
    print(f"{'stub linked':<24}{'':>16}{len(optimized):>8}")
print(f"headroom {STUB_SIZE - len(optimized)} bytes")
