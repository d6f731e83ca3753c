#!/usr/bin/env python3
"""Pads the linked stub to the package format's fixed stub size.

Usage: pad-stub.py LINKED OUT. Fails, saying by how many bytes, when the
linked image is larger than the budget; prints the headroom otherwise.
"""
import sys

STUB_SIZE = 65536

linked, out = sys.argv[1], sys.argv[2]
image = open(linked, "rb").read()
if len(image) > STUB_SIZE:
    sys.exit(f"pad-stub: the stub is {len(image)} bytes, "
             f"{len(image) - STUB_SIZE} bytes over its budget of {STUB_SIZE}")
print(f"pad-stub: linked image {len(image)} bytes, headroom {STUB_SIZE - len(image)} bytes")
with open(out, "wb") as f:
    f.write(image + bytes(STUB_SIZE - len(image)))
