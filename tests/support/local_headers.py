#!/usr/bin/env python3
"""Prints "VOLUME NAME" for every local header found in the bytes of a
multi-volume set's files, given in order: a scan independent of ksfx's own.
The first volume is searched from its archive (after the 65,536-byte stub),
each later one from its data (after its 28,672-byte prefix and the 4-byte
continuation size)."""
import struct
import sys

FIRST_START, LATER_START = 65536, 28676

for volume, path in enumerate(sys.argv[1:], 1):
    data = open(path, "rb").read()
    at = data.find(b"PK\x03\x04", FIRST_START if volume == 1 else LATER_START)
    while at >= 0:
        length = struct.unpack("<H", data[at + 26:at + 28])[0]
        print(volume, data[at + 30:at + 30 + length].decode())
        at = data.find(b"PK\x03\x04", at + 30 + length)
