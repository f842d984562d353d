#!/usr/bin/env python3
"""End-to-end checks of the about window that the plug-in's Config shows, in the simulated
Winamp under Wine. The picture is compared pixel for pixel with djpeg's decode of the same file.

  test_about.py twice            Config twice in a row while the main window is open: two
                                 fresh windows, each with the picture, layout, texts, colours;
                                 no resizing, minimizing or maximizing
  test_about.py outside_module   Config before Init and after Quit
  test_about.py broken_picture   libraries whose picture is missing, no JPEG, or cut in its
                                 headers: the error's box, then the window without picture

The build (i686 or x86_64) comes from the environment, see winehelp.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

CAPTION = "brasmolt created by Quorvane"
MAIN_CAPTION = "brasmolt v2.0 - Play List"
ERROR_CAPTION = "vis_brsm"
PLUGIN = "win32/vis_brsm.dll"
PICTURE = os.path.join(os.environ.get("BRSM_SOURCE_DIR", ""), "win32", "plugin", "about.jpg")
WM_SYSCOMMAND, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE = 0x112, 0xF000, 0xF020, 0xF030
BLACK = (0, 0, 0)

# Controls by id: (left, top, width, height), None where the label's text decides.
B1, IMG1, L1, L2, L3 = 101, 102, 103, 104, 105
BOXES = {B1: (1, 2, 287, 238), IMG1: (4, 5, 280, 231)}
# Labels: (left, top, height, text as Windows-1251 bytes, colour)
LABELS = {
    L1: (36, 246, 13, "Създател:".encode("cp1251"), "white"),
    L2: (92, 246, 13, "Брасмолт".encode("cp1251"), "red"),
    L3: (92, 267, 52, b"IRC Server: irc.example.org\r\nChannel:#brasmolt\r\n"
                      b"NickName: brasmolt\r\nANickName:brsm", "white"),
}

checks = wh.Checks()


def djpeg(path):
    """The independent decode: djpeg's PPM of the file, as a Picture."""
    data = subprocess.run(["djpeg", "-ppm", path], capture_output=True, check=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # P6, width, height, maxval, separated by white space
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    width, height = int(fields[1]), int(fields[2])
    return wh.Picture(width, height, data[pos + 1:pos + 1 + width * height * 3])


def differences(got, want):
    """Pixels that differ, as (x, y, got, want), the first ten and the count."""
    if (got.width, got.height) != (want.width, want.height):
        return ["size %dx%d, want %dx%d" % (got.width, got.height, want.width, want.height)], -1
    found, count = [], 0
    for y in range(want.height):
        for x in range(want.width):
            if got.pixel(x, y) != want.pixel(x, y):
                count += 1
                if len(found) < 10:
                    found.append((x, y, got.pixel(x, y), want.pixel(x, y)))
    return found, count


def check_layout(info, what):
    flags = info.get("flags", set())
    checks.equal(info.get("class"), "TxAbout", what + ": class")
    checks.equal(info.get("client"), (289, 326), what + ": client size")
    for flag in ("WS_POPUP", "WS_CAPTION", "WS_SYSMENU", "WS_EX_TOPMOST", "WS_EX_DLGMODALFRAME"):
        checks.check(flag in flags, "%s: %s in %s" % (what, flag, sorted(flags)))
    for flag in ("WS_THICKFRAME", "WS_MINIMIZEBOX", "WS_MAXIMIZEBOX", "WS_DISABLED"):
        checks.check(flag not in flags, "%s: no %s" % (what, flag))
    x, y, w, h = info.get("rect", (0, 0, 0, 0))
    sw, sh = info.get("screen", (0, 0))
    checks.check(abs(x - (sw - w) // 2) <= 1 and abs(y - (sh - h) // 2) <= 1,
                 "%s: centred: window %r on screen %r" % (what, info.get("rect"), (sw, sh)))
    children = {c["id"]: c for c in info["children"]}
    checks.equal(sorted(children), [B1, IMG1, L1, L2, L3], what + ": control ids")
    for cid, rect in BOXES.items():
        checks.equal(children.get(cid, {}).get("rect"), rect, "%s: control %d" % (what, cid))
    enc = wh.ansi_encoding()
    for cid, (left, top, height, text, _) in LABELS.items():
        c = children.get(cid, {})
        cx, cy, cw, ch = c.get("rect", (0, 0, 0, 0))
        checks.equal(c.get("text", "").encode(enc, "replace"), text, "%s: text of %d" % (what, cid))
        checks.equal((cy, ch), (top, height), "%s: top and height of %d" % (what, cid))
        if cid == L1:
            # Its right edge stays where the design puts it, clear of the name beside it.
            checks.check(cx == 36 if cw <= 52 else cx + cw == 88,
                         "%s: label %d at %r" % (what, cid, c.get("rect")))
        else:
            checks.equal(cx, left, "%s: left of %d" % (what, cid))
        checks.check(cw > 0 and cx + cw <= 289, "%s: label %d inside: %r" % (what, cid, c.get("rect")))


def check_pixels(shot, info, picture, what):
    """The client area as captured: the picture (or an empty black area), the raised frame,
    the labels' colours on black."""
    img = shot.crop(*BOXES[IMG1])
    if picture is None:
        dark = sum(1 for y in range(img.height) for x in range(img.width) if img.pixel(x, y) != BLACK)
        checks.equal(dark, 0, what + ": pixels that are not black in the empty picture area")
    else:
        found, count = differences(img, picture)
        checks.equal(count, 0, "%s: pixels that differ from djpeg's decode %r" % (what, found))
    left, top, w, h = BOXES[B1]
    right, bottom = left + w - 1, top + h - 1
    light = {shot.pixel(x, top) for x in range(left, right)} | \
        {shot.pixel(left, y) for y in range(top, bottom)}
    shade = {shot.pixel(x, bottom) for x in range(left + 1, right + 1)} | \
        {shot.pixel(right, y) for y in range(top + 1, bottom + 1)}
    checks.check(len(light) == 1 and len(shade) == 1 and light != shade and BLACK not in light | shade
                 and sum(next(iter(light))) > sum(next(iter(shade))),
                 "%s: a raised frame, light %r, shaded %r" % (what, light, shade))
    checks.equal({shot.pixel(2, 3), shot.pixel(285, 237), shot.pixel(10, 300), shot.pixel(280, 320)},
                 {BLACK}, what + ": black ground")
    children = {c["id"]: c for c in info["children"]}
    for cid, (_, _, _, _, colour) in LABELS.items():
        area = shot.crop(*children[cid]["rect"])
        pixels = [area.pixel(x, y) for y in range(area.height) for x in range(area.width)]
        if colour == "red":
            ok = all(g == 0 and b == 0 for _, g, b in pixels)
            bright = sum(1 for r, _, _ in pixels if r >= 200)
        else:
            ok = all(r == g == b for r, g, b in pixels)
            bright = sum(1 for r, _, _ in pixels if r >= 200)
        checks.check(ok and bright >= 10, "%s: label %d is %s on black (%d bright pixels)"
                     % (what, cid, colour, bright))


def check_fixed(what):
    """Size, minimize and maximize commands leave the window as it is."""
    before = wh.window_info(CAPTION).get("rect")
    for command in (SC_MINIMIZE, SC_MAXIMIZE, SC_SIZE):
        checks.equal(wh.send(CAPTION, WM_SYSCOMMAND, command), 0,
                     "%s: command 0x%x handled" % (what, command))
        info = wh.window_info(CAPTION)
        checks.check(info.get("visible") is True and info.get("rect") == before,
                     "%s: after command 0x%x: visible %r, rect %r, was %r"
                     % (what, command, info.get("visible"), info.get("rect"), before))


def about_windows():
    """The about windows there are, shown or hidden."""
    listed = wh.uidriver("list", "--all").stdout.splitlines()
    return [line for line in listed if line.split("\t")[1:3] == ["TxAbout", CAPTION]]


def show_and_check(work, picture, what, layout=True):
    """Waits for the about window, checks it, closes it; returns its handle."""
    wh.wait_window(CAPTION, timeout=60)
    info = wh.window_info(CAPTION)
    if layout:
        check_layout(info, what)
    shot = wh.capture(CAPTION, os.path.join(work, "about.bmp"))
    check_pixels(shot, info, picture, what)
    return info.get("hwnd")


def wait_config(out):
    """Waits until the host calls Config. Its window exists by then, and with it Wine's desktop
    process: a Wine program started earlier than that could be the one that starts the desktop,
    which then keeps that program's output open for as long as it runs."""
    out.wait_line("config", timeout=60)


# The x86_64 side's smoke case: Config twice in a row, the picture read back from the window.
@e2e.case()
def twice(work):
    picture = djpeg(PICTURE)
    host, out = wh.start_host(wh.binary(PLUGIN), None, "--config", "--config",
                              "--max-seconds", "240")
    try:
        out.wait_line("init 0", timeout=60)
        handles = []
        for n in (1, 2):
            what = "showing %d" % n
            handles.append(show_and_check(work, picture, what))
            main = wh.window_info(MAIN_CAPTION)
            checks.check("WS_DISABLED" in main.get("flags", ()), what + ": the main window waits")
            if n == 1:
                check_fixed(what)
            wh.wait_window(CAPTION, close=True)
        checks.check(handles[0] != handles[1], "two windows: %r" % handles)
        out.wait_line(lambda line: out.lines.count("config done") == 2, timeout=30)
        checks.equal(about_windows(), [], "no about window is left after closing")
        main = wh.window_info(MAIN_CAPTION)
        checks.check("WS_DISABLED" not in main.get("flags", ()), "the main window is enabled again")
        wh.wait_window(MAIN_CAPTION, close=True)
        checks.equal(wh.finish(host), 0, "host exit code")
    finally:
        if host.poll() is None:
            host.kill()
    checks.equal([line for line in out.lines if line.startswith(("init", "config", "quit"))],
                 ["init 0", "config", "config done", "config", "config done", "quit"], "host calls")


@e2e.case(e2e.I686_ONLY)
def outside_module(work):
    picture = djpeg(PICTURE)
    host, out = wh.start_host(wh.binary(PLUGIN), None, "--config-before-init",
                              "--config-after-quit", "--max-seconds", "240")
    try:
        wait_config(out)
        show_and_check(work, picture, "before Init")
        checks.check("init 0" not in out.lines, "Config comes before Init")
        checks.check(wh.wait_window(MAIN_CAPTION, timeout=0.5, missing_ok=True) is None,
                     "no main window before Init")
        wh.wait_window(CAPTION, close=True)
        out.wait_line("init 0", timeout=30)
        wh.wait_window(MAIN_CAPTION, close=True)
        out.wait_line("quit", timeout=30)
        show_and_check(work, picture, "after Quit", layout=False)
        wh.wait_window(CAPTION, close=True)
        checks.equal(wh.finish(host), 0, "host exit code")
    finally:
        if host.poll() is None:
            host.kill()
    checks.equal([line for line in out.lines if line.startswith(("init", "config", "quit", "unl"))],
                 ["config", "config done", "init 0", "quit", "config", "config done", "unloaded"],
                 "host calls")


# (fixture library, the box's text, or None for whatever libjpeg says)
BROKEN = [
    ("about_no_picture.dll", "Resource tavrin_jpg not found"),
    ("about_not_jpeg.dll", "Not a JPEG file: starts with 0x54 0x68"),
    ("about_cut_headers.dll", None),
]


@e2e.case(e2e.I686_ONLY)
def broken_picture(work):
    for dll, message in BROKEN:
        host, out = wh.start_host(wh.fixture(dll), None, "--config", "--quit-after-renders", "1")
        try:
            wait_config(out)
            box = wh.wait_box(ERROR_CAPTION, press="ok", timeout=60)
            if message:
                checks.equal(box.text, message, dll + ": the box's text")
            else:
                checks.check(box.text and "Resource" not in box.text and "Not a JPEG" not in box.text,
                             "%s: libjpeg's message in the box: %r" % (dll, box.text))
            show_and_check(work, None, dll, layout=False)
            wh.wait_window(CAPTION, close=True)
            checks.equal(wh.finish(host), 0, dll + ": host exit code")
        finally:
            if host.poll() is None:
                host.kill()
        checks.check("config done" in out.lines, dll + ": Config returned")


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
