#!/usr/bin/env python3
"""Draws the about window's picture and the JPEG fixtures of its tests, then encodes them with
cjpeg (Debian's libjpeg-turbo-progs). Pure Python otherwise; the output is the same on every run.

    python3 tools/picture/draw_about.py

writes win32/plugin/about.jpg and, in tests/fixtures/about/, an odd-width picture (colour,
greyscale, progressive), the about picture cut inside its headers, and a file that is no JPEG.

The picture is 280 by 231 pixels, colour, JFIF, without chroma subsampling (so that decoders
that upsample chroma differently still agree on every pixel): a record with a red label under a
night-blue sky, the name "brasmolt v2.0" and a row of level bars.
"""

import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WIDTH, HEIGHT = 280, 231

# 5 by 7 glyphs, one string per row, "#" set.
FONT = {
    "b": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "####."],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "t": ["..#..", "..#..", "#####", "..#..", "..#..", "..#.#", "...#."],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    " ": ["....."] * 7,
}


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def sky(x, y, w, h):
    """Night-blue to violet from top to bottom, a little lighter towards the middle."""
    t = y / max(h - 1, 1)
    base = mix((12, 18, 52), (70, 24, 92), t)
    glow = max(0.0, 1.0 - abs(x - w / 2) / (w / 2)) * 18
    return tuple(c + glow for c in base)


def record(px, py, cx, cy, r):
    """Colour of the record at a point, or None outside it."""
    d = math.hypot(px - cx, py - cy)
    if d > r:
        return None
    if d < 3:
        return None  # the spindle hole shows the sky
    if d < r * 0.33:
        shade = 0.85 + 0.15 * math.cos(math.atan2(py - cy, px - cx) * 2)
        return (200 * shade, 28 * shade, 40 * shade)
    groove = 0.5 + 0.5 * math.cos(d * 1.7)
    angle = math.atan2(py - cy, px - cx)
    sheen = max(0.0, math.cos(2 * (angle - 0.7))) ** 6 * 70
    v = 16 + 10 * groove + sheen
    return (v, v, v + 4)


def text_pixels(text, left, top, scale):
    on = set()
    for i, ch in enumerate(text):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    x0, y0 = left + (i * 6 + col) * scale, top + row * scale
                    for dy in range(scale):
                        for dx in range(scale):
                            on.add((x0 + dx, y0 + dy))
    return on


def about_picture():
    w, h = WIDTH, HEIGHT
    cx, cy, r = 140.0, 86.0, 76.0
    title = "brasmolt v2.0"
    scale = 3
    tw = (len(title) * 6 - 1) * scale
    letters = text_pixels(title, (w - tw) // 2, 172, scale)
    shadow = {(x + 2, y + 2) for x, y in letters}
    levels = [5, 9, 14, 11, 17, 20, 15, 22, 18, 12, 16, 10, 7, 13, 19, 8]
    bar_w, gap = 12, 4
    bars_left = (w - (len(levels) * (bar_w + gap) - gap)) // 2
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            # Four samples a pixel: smooth edges on the record.
            acc = [0.0, 0.0, 0.0]
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    c = record(x + sx, y + sy, cx, cy, r) or sky(x + sx, y + sy, w, h)
                    acc = [a + b / 4 for a, b in zip(acc, c)]
            c = tuple(acc)
            if (x, y) in letters:
                c = mix((255, 236, 170), (255, 190, 60), (y - 172) / 21)
            elif (x, y) in shadow:
                c = mix(c, (0, 0, 0), 0.6)
            i, bx = divmod(x - bars_left, bar_w + gap)
            if 0 <= i < len(levels) and bx < bar_w and 226 - levels[i] <= y < 226:
                t = (226 - y) / 22
                c = mix((40, 220, 90), (255, 210, 40), t * 2) if t < 0.5 else \
                    mix((255, 210, 40), (240, 50, 40), (t - 0.5) * 2)
            row.append(tuple(max(0, min(255, int(round(v)))) for v in c))
        rows.append(row)
    return rows


def odd_width_picture(w=37, h=21):
    """A small colour pattern whose rows (37 * 3 = 111 bytes) need DIB padding."""
    return [[((x * 7) % 256, (y * 12) % 256, ((x + y) * 5) % 256) for x in range(w)]
            for y in range(h)]


def write_ppm(path, rows):
    h, w = len(rows), len(rows[0])
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(v for row in rows for px in row for v in px))


def cjpeg(rows, out, *options):
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "in.ppm")
        write_ppm(ppm, rows)
        subprocess.run(["cjpeg", *options, "-outfile", out, ppm], check=True)


def main():
    picture = about_picture()
    fixtures = os.path.join(ROOT, "tests", "fixtures", "about")
    os.makedirs(fixtures, exist_ok=True)
    about = os.path.join(ROOT, "win32", "plugin", "about.jpg")
    cjpeg(picture, about, "-quality", "92", "-sample", "1x1", "-optimize")
    cjpeg(odd_width_picture(), os.path.join(fixtures, "odd_width.jpg"), "-quality", "90")
    cjpeg(odd_width_picture(), os.path.join(fixtures, "odd_width_gray.jpg"), "-quality", "90",
          "-grayscale")
    cjpeg(odd_width_picture(), os.path.join(fixtures, "odd_width_progressive.jpg"),
          "-quality", "90", "-progressive")

    data = open(about, "rb").read()
    sos = data.find(b"\xff\xda")
    # Cut in the middle of the marker segments before the start of scan.
    with open(os.path.join(fixtures, "cut_in_headers.jpg"), "wb") as f:
        f.write(data[:sos // 2])
    with open(os.path.join(fixtures, "not_a_jpeg.jpg"), "wb") as f:
        f.write(b"This is a text file, not a picture.\r\n")
    for path in (about, fixtures):
        print(os.path.relpath(path, ROOT))


if __name__ == "__main__":
    sys.exit(main())
