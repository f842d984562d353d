#!/usr/bin/env python3
"""Draws the two row pictures of the copy window: 32 x 32 pixels, 24 bits, magenta (255, 0, 255)
where the picture is transparent.

  copy_failed.bmp  a grey file folder at a slant with a white skull and crossbones over its
                   lower left: a file that was not copied (or is still being copied)
  copy_done.bmp    the same folder with a round yellow smiling face: a copied file

Run it to rewrite win32/plugin/res/copy_failed.bmp and copy_done.bmp.
"""
import math
import os
import struct
import sys

KEY = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (96, 96, 96)
GREY = (160, 160, 160)
LIGHT = (200, 200, 200)
YELLOW = (255, 220, 0)
SIZE = 32


def folder(x, y):
    """The grey folder in the upper right, its front leaning to the right."""
    # Front panel, a parallelogram: every row shifts right by one pixel per two rows upward.
    if 8 <= y <= 21:
        shift = (21 - y) // 2
        left, right = 7 + shift, 24 + shift
        if left <= x <= right:
            if x in (left, right) or y in (8, 21):
                return BLACK
            return LIGHT if (x + y) % 7 else GREY
    # Back panel with its tab.
    if 13 <= x <= 29 and 5 <= y <= 19:
        if x in (13, 29) or y in (5, 19):
            return BLACK
        return DARK
    if 14 <= x <= 20 and 2 <= y <= 4:
        return BLACK if (y == 2 or x in (14, 20)) else DARK
    return None


def dist(x, y, cx, cy):
    return math.hypot(x - cx, y - cy)


def near_segment(x, y, ax, ay, bx, by, width):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    return dist(x, y, ax + t * vx, ay + t * vy) <= width


def skull(x, y):
    """A white skull over two crossed bones, outlined in black, in the lower left."""
    cx, cy = 10.5, 17.5
    head = dist(x, y, cx, cy) <= 6.5 or (7 <= x <= 14 and 22 <= y <= 25)
    if head:
        if dist(x, y, 8, 18) <= 1.6 or dist(x, y, 13, 18) <= 1.6:
            return BLACK  # eye sockets
        if y == 21 and x in (10, 11):
            return BLACK  # nose
        if y >= 23 and x in (9, 12):
            return BLACK  # teeth
        return WHITE
    bones = (near_segment(x, y, 1.5, 22.5, 19.5, 30.5, 1.3) or
             near_segment(x, y, 1.5, 30.5, 19.5, 22.5, 1.3) or
             dist(x, y, 1.5, 22.5) <= 2 or dist(x, y, 19.5, 30.5) <= 2 or
             dist(x, y, 1.5, 30.5) <= 2 or dist(x, y, 19.5, 22.5) <= 2)
    return WHITE if bones else None


def smiley(x, y):
    """A round yellow face with black eyes and a smile, in the lower left."""
    cx, cy, r = 10.5, 21.0, 9.5
    d = dist(x, y, cx, cy)
    if d > r:
        return None
    if d > r - 1.2:
        return BLACK
    if dist(x, y, 7.5, 18) <= 1.5 or dist(x, y, 13.5, 18) <= 1.5:
        return BLACK
    # The smile: the lower part of a ring around the centre.
    if y >= 22 and 4.3 <= dist(x, y, cx, 20.5) <= 5.6:
        return BLACK
    return YELLOW


def outlined(shape):
    """Adds a black outline around the pixels of a shape."""
    def pixel(x, y):
        c = shape(x, y)
        if c is not None:
            return c
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            if 0 <= x + dx < SIZE and 0 <= y + dy < SIZE and shape(x + dx, y + dy) is not None:
                return BLACK
        return None
    return pixel


def picture(overlay):
    over = outlined(overlay)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = over(x, y)
            if c is None:
                c = folder(x, y)
            row.append(KEY if c is None else c)
        rows.append(row)
    return rows


def write_bmp(path, rows):
    data = b"".join(bytes(v for (r, g, b) in row for v in (b, g, r)) for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(data), 0, 0, 14 + len(header)))
        f.write(header + data)


def main(folder_out):
    write_bmp(os.path.join(folder_out, "copy_failed.bmp"), picture(skull))
    write_bmp(os.path.join(folder_out, "copy_done.bmp"), picture(smiley))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "win32/plugin/res")
