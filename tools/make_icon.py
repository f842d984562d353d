#!/usr/bin/env python3
"""Draws the launcher's application icon: 32 x 32 pixels, 16 colours (4 bits per pixel).

A compact disc. Run it to rewrite win32/launcher/brasmolt.ico.
"""
import math
import struct
import sys

# The standard 16-colour palette (B, G, R, 0).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]  # as (R, G, B)
BLACK, DARK_BLUE, GREY, SILVER, BLUE, CYAN, YELLOW, WHITE = 0, 4, 8, 7, 12, 14, 11, 15
TRANSPARENT = None


def pixel(x, y):
    cx = cy = 15.5
    d = math.hypot(x - cx, y - cy)
    if d > 15.5:
        return TRANSPARENT
    if d > 14.5:
        return GREY
    if d < 2.5:
        return TRANSPARENT
    if d < 4.5:
        return WHITE
    # Rainbow sheen of the disc.
    angle = math.atan2(y - cy, x - cx)
    if 0.4 < angle < 1.1 or -2.7 < angle < -2.0:
        return CYAN if d > 9 else YELLOW
    return SILVER if d > 9 else BLUE


def main(out_path):
    size = 32
    rows_xor, rows_and = [], []
    for y in reversed(range(size)):  # bottom-up
        nibbles, mask_bits = [], []
        for x in range(size):
            c = pixel(x, y)
            nibbles.append(0 if c is None else c)
            mask_bits.append(1 if c is None else 0)
        rows_xor.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2)))
        mask = bytearray(4)
        for i, bit in enumerate(mask_bits):
            if bit:
                mask[i // 8] |= 0x80 >> (i % 8)
        rows_and.append(bytes(mask))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(b"".join(rows_xor + rows_and)), 0, 0, 16, 0)
    image = header + palette + b"".join(rows_xor) + b"".join(rows_and)
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(out_path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "win32/launcher/brasmolt.ico")
