#!/usr/bin/env python3
"""Draws the program's icon: a closed box with a blue arrow pointing into
it, 32 x 32 pixels in the 16 standard colours, written as an .ico file.

Usage: make-icon.py OUT.ico. The result is committed (src/wizard/ksfx.ico);
run this again only to change the picture.
"""
import struct
import sys

# The 16-colour palette of the standard VGA set, as (r, g, b).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, OLIVE, NAVY, GREY, YELLOW, BLUE, WHITE = 0, 3, 4, 8, 11, 12, 15
SIZE = 32


def draw():
    """Rows top to bottom; None is transparent."""
    px = [[None] * SIZE for _ in range(SIZE)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # The box: front face, lid, outline and a strap across the front.
    fill(3, 14, 28, 30, BLACK)
    fill(4, 15, 27, 29, OLIVE)
    fill(4, 15, 27, 18, YELLOW)
    fill(3, 19, 28, 19, BLACK)
    fill(14, 20, 17, 29, GREY)
    fill(14, 15, 17, 18, WHITE)
    # The arrow: a shaft and a head that reaches into the lid.
    fill(13, 1, 18, 9, BLACK)
    fill(14, 2, 17, 10, BLUE)
    for i in range(7):
        fill(8 + i, 9 + i, 23 - i, 9 + i, BLACK)
        if i > 0 and 10 + i <= 21 - i:
            fill(10 + i, 9 + i, 21 - i, 9 + i, BLUE)
    fill(15, 16, 16, 16, NAVY)
    return px


def ico(px):
    rows = list(reversed(px))  # bitmaps are stored bottom-up
    colour = bytearray()
    mask = bytearray()
    for row in rows:
        nibbles = [0 if c is None else c for c in row]
        colour += bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, SIZE, 2))
        bits = 0
        for c in row:
            bits = bits << 1 | (c is None)
        mask += bits.to_bytes(4, "big")  # rows of 32 bits are already 4-byte aligned
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(colour) + len(mask),
                         0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    image = header + palette + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


open(sys.argv[1], "wb").write(ico(draw()))
