#!/usr/bin/env python3
"""Checks the built stub against the package format's demands on it.

- exactly 65,536 bytes;
- bytes 992..994 (the volume tag) are zero and lie in the zero tail of the
  PE header: behind the section table, before the first section's raw data;
- no complete ZIP end-record or local-header signature anywhere in the image,
  or a package without an end record would find one inside the stub;
- the import table names system DLLs only (no compiler runtime DLL);
- the resources' version block carries VERSION, the project's version, in
  its fixed part and in FileVersion and ProductVersion.

Usage: check_stub.py STUB VERSION
"""
import struct
import sys

STUB_SIZE = 65536
TAG_FIRST, TAG_LAST = 992, 994
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "msvcrt.dll", "ole32.dll",
               "advapi32.dll"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


image = open(sys.argv[1], "rb").read()
version = sys.argv[2]
check(len(image) == STUB_SIZE, f"size is {len(image)} bytes, not {STUB_SIZE}")

pe = struct.unpack_from("<I", image, 0x3C)[0]
check(image[pe:pe + 4] == b"PE\0\0", "no PE signature")
machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", image, pe + 4)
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
