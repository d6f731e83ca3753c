#!/usr/bin/env python3
"""Checks the built stub against the package format's demands on it.

- exactly 65,536 bytes;
- bytes 992..994 (the volume tag) are zero and lie in the zero tail of the
  PE header: behind the section table, before the first section's raw data;
- no complete ZIP end-record or local-header signature anywhere in the image,
  or a package without an end record would find one inside the stub;
- the import table names system DLLs only: no C runtime DLL (the stub
  carries its own), no compiler runtime DLL;
- at least 15 % of the 65,536 bytes (9,830) are headroom, zeros behind the
  last section's data, for what later features add;
- ASLR and DEP stay: DYNAMIC_BASE with a relocation table that is not empty,
  NX_COMPAT;
- the manifest resource asks for asInvoker and lists the supported systems;
- the resources' version block carries VERSION, the project's version, in
  its fixed part and in FileVersion and ProductVersion.

Usage: check_stub.py STUB VERSION
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

STUB_SIZE = 65536
MIN_HEADROOM = 9830   # 15 % of STUB_SIZE
TAG_FIRST, TAG_LAST = 992, 994
SYSTEM_DLLS = {"advapi32.dll", "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "msvcrt.dll", "ole32.dll"}
DYNAMIC_BASE, NX_COMPAT = 0x40, 0x100      # DllCharacteristics
RELOCS_STRIPPED = 0x1                      # file header Characteristics
RT_MANIFEST = 24
# The supportedOS Ids of the manifest: Windows 7, 8, 8.1, and 10 and 11.
SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
ASM_V1, ASM_V3 = "urn:schemas-microsoft-com:asm.v1", "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


image = open(sys.argv[1], "rb").read()
version = sys.argv[2]
check(len(image) == STUB_SIZE, f"size is {len(image)} bytes, not {STUB_SIZE}")

pe = struct.unpack_from("<I", image, 0x3C)[0]
check(image[pe:pe + 4] == b"PE\0\0", "no PE signature")
machine, sections, _, _, _, optional_size, characteristics = struct.unpack_from("<HHIIIHH", image, pe + 4)
check(machine == 0x14C, f"machine is {machine:#x}, not i386")
optional = pe + 24
check(struct.unpack_from("<H", image, optional)[0] == 0x10B, "not a PE32 image")
subsystem = struct.unpack_from("<H", image, optional + 68)[0]
check(subsystem == 2, f"subsystem {subsystem}, not a Windows GUI program")
table = optional + optional_size
headers = []
for i in range(sections):
    name, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
    headers.append((name.rstrip(b"\0").decode(), vsize, vaddr, rsize, raw))
table_end = table + 40 * sections
first_raw = min(raw for *_, rsize, raw in headers if rsize)
check(table_end <= TAG_FIRST, f"section table ends at {table_end}, past the volume tag at {TAG_FIRST}")
check(TAG_LAST < first_raw, f"first section's data starts at {first_raw}, before the volume tag ends")
check(image[table_end:first_raw] == bytes(first_raw - table_end), "the PE header's tail is not all zero")
check(image[TAG_FIRST:TAG_LAST + 1] == b"\0\0\0", "the volume tag bytes are not zero")

# Build the signatures at run time so that this file holds none either.
for kind in (3, 5):
    signature = b"PK" + bytes([kind, kind + 1])
    at = image.find(signature)
    check(at < 0, f"the image holds the signature PK {kind} {kind + 1} at offset {at}")


def file_offset(rva):
    for _, vsize, vaddr, rsize, raw in headers:
        if vaddr <= rva < vaddr + max(vsize, rsize):
            return raw + rva - vaddr
    raise ValueError(f"RVA {rva:#x} in no section")


import_rva = struct.unpack_from("<I", image, optional + 96 + 8)[0]
dlls = []
at = file_offset(import_rva)
while True:
    name_rva = struct.unpack_from("<I", image, at + 12)[0]
    if name_rva == 0:
        break
    start = file_offset(name_rva)
    dlls.append(image[start:image.index(b"\0", start)].decode().lower())
    at += 20
print("imports:", ", ".join(dlls))
for dll in dlls:
    check(dll in SYSTEM_DLLS, f"imports {dll}, which is not a system DLL")
check("msvcrt.dll" not in dlls, "imports msvcrt.dll, the C runtime")

# The linked image ends with the last section's data; the rest is padding.
linked = max(raw + rsize for *_, rsize, raw in headers)
headroom = STUB_SIZE - linked
print(f"headroom: {headroom} bytes")
check(headroom >= MIN_HEADROOM, f"headroom is {headroom} bytes, less than {MIN_HEADROOM}")
check(image[linked:] == bytes(len(image) - linked), "the padding behind the sections is not all zero")

dll_characteristics = struct.unpack_from("<H", image, optional + 70)[0]
check(dll_characteristics & DYNAMIC_BASE, "DYNAMIC_BASE is not set: no ASLR")
check(dll_characteristics & NX_COMPAT, "NX_COMPAT is not set: no DEP")
check(not characteristics & RELOCS_STRIPPED, "the relocations are stripped")
reloc_rva, reloc_size = struct.unpack_from("<II", image, optional + 96 + 5 * 8)
blocks = 0
if reloc_rva and reloc_size:
    at, end = file_offset(reloc_rva), file_offset(reloc_rva) + reloc_size
    while at + 8 <= end:
        page, block_size = struct.unpack_from("<II", image, at)
        if block_size < 8:
            break
        blocks += block_size > 8
        at += block_size
check(blocks > 0, "the relocation table is empty: the loader cannot move the image")



def version_string(block, key):
    """The value of the version block's String entry key, or None. An entry is
    wLength, wValueLength (in characters, the NUL included), wType, the key
    in UTF-16 with its NUL, zeros to a 32-bit boundary, then the value."""
    name = (key + "\0").encode("utf-16-le")
    at = block.find(name)
    if at < 6:
        return None
    characters = struct.unpack_from("<H", block, at - 4)[0]
    start = (at + len(name) + 3) & ~3
    return block[start:start + 2 * characters].decode("utf-16-le").rstrip("\0")


def resource_data(kind):
    """The data of the first resource of type kind, or None: the resource
    directory's three levels (type, name, language) lead to a data entry."""
    rsrc_rva = struct.unpack_from("<I", image, optional + 96 + 2 * 8)[0]
    if not rsrc_rva:
        return None
    base = file_offset(rsrc_rva)
    level = 0
    for depth in range(3):
        named, numbered = struct.unpack_from("<HH", image, base + level + 12)
        entries = [struct.unpack_from("<II", image, base + level + 16 + 8 * i) for i in range(named + numbered)]
        if depth == 0:
            entries = [e for e in entries if e[0] == kind]
        if not entries:
            return None
        level = entries[0][1] & 0x7FFFFFFF
    data_rva, size = struct.unpack_from("<II", image, base + level)
    return image[file_offset(data_rva):file_offset(data_rva) + size]


manifest = resource_data(RT_MANIFEST)
check(manifest is not None, "no manifest resource")
if manifest is not None:
    root = ElementTree.fromstring(manifest)
    levels = [e.get("level") for e in root.iter(f"{{{ASM_V3}}}requestedExecutionLevel")]
    check(levels == ["asInvoker"], f"the manifest asks for {levels}, not asInvoker")
    systems = {e.get("Id") for e in root.iter(f"{{{COMPATIBILITY}}}supportedOS")}
    check(systems == SUPPORTED_OS, f"the manifest's supported systems are {sorted(systems)}")

# The block lies in .rsrc, whose data starts on a 32-bit boundary of the file.
rsrc = next((image[raw:raw + rsize] for name, _, _, rsize, raw in headers if name == ".rsrc"), b"")
major, minor, patch = (int(part) for part in version.split("."))
fixed = rsrc.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
check(fixed >= 0, "no version block in the resources")
if fixed >= 0:
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", rsrc, fixed + 8)
    expected = ((major << 16) | minor, patch << 16)
    check((file_ms, file_ls) == expected, f"FILEVERSION is not {version}")
    check((product_ms, product_ls) == expected, f"PRODUCTVERSION is not {version}")
for key in ("FileVersion", "ProductVersion"):
    value = version_string(rsrc, key)
    check(value == version, f"{key} is {value!r}, not {version!r}")
print("version:", version_string(rsrc, "ProductVersion"))

for message in failures:
    print("FAIL:", message)
sys.exit(1 if failures else 0)
