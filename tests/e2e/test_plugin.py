#!/usr/bin/env python3
"""The plug-in in the simulated host under Wine, worked as a user works it.

  test_plugin.py layout     the main window's frame, controls, captions and rectangles
  test_plugin.py road       follow the song, New PlayList, Add Song (twice), a second song, Delete
                            Song, a file that is not MP3, a listed file deleted on disk
  test_plugin.py read_only  a play list made read-only: the write error, nothing changed
  test_plugin.py folder_away  the music folder renamed away: Delete Song of another entry and New
                            PlayList on the same folder keep its entries, listed and counted, and
                            say nothing; renamed back, the rows are all there
  test_plugin.py copy       Copy Mp3z: the copy window copies both songs, the button stays off
                            while the window shows and comes back once the user closed it
  test_plugin.py nested     copy runs never nest: Copy Mp3z stays off while a run's final box is
                            open, the copy window closed; a run started the moment the window was
                            closed during a countdown keeps its window and its percentage (it
                            waits, its window answering, while the test holds the play list's
                            lock, until the test has looked)
  test_plugin.py shared_list  Add Song while ten Windows tools add to the same list: every entry
                            kept
  test_plugin.py lock_wait  Add Song while another program holds the play list's lock: the window
                            answers; after 10 s "Unable to write to ..."; once let go, it writes
  test_plugin.py code_page  a list that records another code page: the refresh erases none of its
                            entries (one looks gone), Add Song is refused with a box
  test_plugin.py lifecycle  close, Render 1, Quit, unload with nothing left, load again
  test_plugin.py keys       Alt+N for New PlayList, Enter for Add Song
  test_plugin.py reinit     Init again after Quit in the same load: the closed flag stays, so the
                            first Render of the second window returns 1 at once
  test_plugin.py wide_name  a song whose name the code page lacks (Japanese under code page
                            1251): a player that answers 1 or 0 to the wide request leaves Add
                            Song off and the plug-in standing; one that gives the wide path turns
                            it on, the entry holds the short path, whose file opens, and the copy
                            keeps the short name
"""

import fcntl
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

checks = wh.Checks()
CAPTION = "brasmolt v2.0 - Play List"
TIMEOUT = 30  # generous: the machine is shared

# Control ids of the window.
GB1, L7, BRSM_F, LV1, GB2, L1, SF_PATH, L2, SF_POS = range(100, 109)
XPB1, XPB2, XPB3, XPB4, XPB5 = range(111, 116)
SB1 = 120

# The window's layout as drawn up: (id, parent, class, text, x, y, width, height); a label's size
# follows its text (None). Places are inside the parent group box.
LAYOUT = [
    (GB1, None, "button", "Selected Songs:", 4, 8, 348, 247),
    (L7, GB1, "static", "PlayList Name:", 12, 21, None, None),
    (BRSM_F, GB1, "static", "Null Handle", 84, 21, None, None),
    (LV1, GB1, "syslistview32", "", 11, 41, 326, 123),
    (GB2, GB1, "button", "Current Song:", 3, 173, 342, 70),
    (L1, GB2, "static", "Track:", 10, 18, None, None),
    (SF_PATH, GB2, "static", None, 43, 18, None, None),  # the current title by then
    (L2, GB2, "static", "PL \u2116:", 10, 44, None, None),
    (SF_POS, GB2, "static", None, 41, 44, None, None),
    (XPB3, GB2, "button", "&New PlayList", 178, 12, 75, 25),
    (XPB4, GB2, "button", "&Open Folder", 258, 12, 75, 25),
    (XPB1, GB2, "button", "&Add Song", 178, 38, 75, 25),
    (XPB2, GB2, "button", "&Delete Song", 258, 38, 75, 25),
    (XPB5, GB2, "button", "Copy Mp3z", 98, 38, 75, 25),
    (SB1, None, "msctls_statusbar32", None, 0, 259, 356, 19),
]


def expected_text(text):
    # "№" is byte 0xB9 of code page 1251; in another code page the same byte reads otherwise.
    return text.encode("cp1251").decode(wh.ansi_encoding()) if text else text


def client_origin(entry):
    by_id = {e[0]: e for e in LAYOUT}
    x, y = entry[4], entry[5]
    parent = entry[1]
    while parent is not None:
        p = by_id[parent]
        x, y, parent = x + p[4], y + p[5], p[1]
    return x, y


def make_mp3(path, seconds, title=None):
    """A real MP3 file from lame: silence at 128 kbit/s."""
    pcm = path + ".raw"
    with open(pcm, "wb") as f:
        f.write(b"\0" * (44100 * 2 * 2 * seconds))
    subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                    "--little-endian", "-m", "s", "-b", "128", "--cbr", pcm, path], check=True)
    os.remove(pcm)


def children():
    return {c["id"]: c for c in wh.window_info(CAPTION, timeout=TIMEOUT)["children"]}


def wait_child(cid, probe, what):
    return wh.wait_until(lambda: probe(children().get(cid, {})), timeout=TIMEOUT, interval=0.2,
                         what=what)


def items(cid):
    done = wh.uidriver("items", "--caption", CAPTION, "--id", cid, timeout=TIMEOUT)
    if done.returncode != 0:
        raise AssertionError("uidriver items: %s" % done.stderr)
    return [[wh.unescape(f) for f in line.split("\t")] for line in done.stdout.splitlines()]


def rows():
    return [r[:2] for r in items(LV1)]


def panels():
    return [p.lstrip("\t") for p in [r[0] if r else "" for r in items(SB1)]]


def click(button, cid):
    """Clicks a button once it is enabled (the window's tick enables it within a second)."""
    wait_child(cid, lambda c: c.get("enabled") == 1, button + " enabled")
    checks.equal(wh.click(CAPTION, button=button, timeout=TIMEOUT), 0, "click " + button)


def key(*args):
    checks.equal(wh.uidriver("key", "--caption", CAPTION, *args, timeout=TIMEOUT).returncode, 0,
                 "key " + " ".join(map(str, args)))


def new_playlist(path, by_key=False):
    """New PlayList (its button, or its access key Alt+N), choosing path in the folder browser.
    A shell that is still filling its tree (the first browser of a Wine session) may not take the
    folder: the user cancels, confirms the warning and asks again."""
    for _ in range(3):
        if by_key:
            key("--alt", "n")
        else:
            click("&New PlayList", XPB3)
        done = wh.uidriver("browse", "--path", path, timeout=TIMEOUT)
        if done.returncode == 0:
            return
        print("the folder browser did not take the folder; again:", done.stderr.strip())
        wh.uidriver("browse", "--cancel", timeout=TIMEOUT)
        wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT, missing_ok=True)
    raise AssertionError("uidriver browse: %s%s" % (done.stdout, done.stderr))


def read_ini(path):
    """An independent reader of the play list: [(section, {key: value})] in file order."""
    sections = []
    with open(path, "rb") as f:
        data = f.read().decode(wh.ansi_encoding())
    checks.check("\n" not in data.replace("\r\n", ""), "lines end with CR LF")
    for line in data.split("\r\n"):
        m = re.fullmatch(r"\[(.*)\]", line)
        if m:
            sections.append((m.group(1), {}))
        elif "=" in line and sections:
            key, _, value = line.partition("=")
            sections[-1][1][key] = value
    return sections


def totals(seconds, size):
    sep = "," if wh.ansi_encoding() == "cp1251" else "."
    return "%dm%ds/%s" % (seconds // 60, seconds % 60,
                          ("%.2f" % (size / 1048576.0)).replace(".", sep) + "MB")


class Session:
    """A host running the plug-in on a play list that the test changes."""

    def __init__(self, work, entries, *options):
        self.playlist = os.path.join(work, "host.txt")
        self.entries = entries
        self.play(0)
        self.proc, self.lines = wh.start_host(wh.binary("win32/vis_brsm.dll"), self.playlist,
                                              "--max-seconds", "400", *options)
        self.lines.wait_line("init 0", timeout=TIMEOUT + wh.WINE_START_SECONDS)

    def play(self, index):
        wh.write_playlist(self.playlist, [(wh.winpath(f), t) for f, t in self.entries],
                          current=index)

    def close(self):
        wh.wait_window(CAPTION, close=True, timeout=TIMEOUT)
        self.lines.wait_line("render 1", timeout=TIMEOUT)
        self.lines.wait_line("quit", timeout=TIMEOUT)

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


@e2e.case()
def layout(work):
    song = os.path.join(work, "a.mp3")
    make_mp3(song, 1)
    s = Session(work, [(song, "Song A")])
    try:
        info = wh.window_info(CAPTION, timeout=TIMEOUT)
        checks.equal(info.get("caption"), CAPTION, "caption")
        flags = info.get("flags", set())
        for flag in ("WS_EX_TOOLWINDOW", "WS_EX_TOPMOST", "WS_SYSMENU", "WS_CAPTION"):
            checks.check(flag in flags, flag)
        for flag in ("WS_MINIMIZEBOX", "WS_MAXIMIZEBOX", "WS_THICKFRAME"):
            checks.check(flag not in flags, "no " + flag)
        checks.equal(info.get("client"), (356, 278), "client size")
        x, y, w, h = info["rect"]
        sw, sh = info["screen"]
        checks.check(abs((x + w / 2) - sw / 2) <= 1 and abs((y + h / 2) - sh / 2) <= 20,
                     "centred on the screen: %r in %r" % (info["rect"], info["screen"]))
        wait_child(SF_PATH, lambda c: c.get("text") == "Song A...", "the title")
        kids = children()
        for entry in LAYOUT:
            cid, _, cls, text, _, _, w, h = entry
            c = kids.get(cid)
            if not checks.check(c is not None, "control %d exists" % cid):
                continue
            checks.equal(c["class"].lower(), cls, "class of %d" % cid)
            if text is not None:
                checks.equal(c["text"], expected_text(text), "text of %d" % cid)
            ox, oy = client_origin(entry)
            checks.equal(c["rect"][:2], (ox, oy), "place of %d" % cid)
            if w is not None:
                checks.equal(c["rect"][2:], (w, h), "size of %d" % cid)
            else:
                checks.check(0 < c["rect"][3] <= 16, "label %d is one line high" % cid)
        checks.equal({cid: kids[cid]["enabled"] for cid in (XPB1, XPB2, XPB3, XPB4, XPB5)},
                     {XPB1: 0, XPB2: 0, XPB3: 1, XPB4: 0, XPB5: 0}, "buttons at start")
        checks.equal(kids[XPB1]["style"] & 0xF, 1, "Add Song is the default button")
        checks.equal(kids[SF_POS]["text"], "1", "position")
        checks.equal(panels(), ["Tracks:", "", "Length/Size:", "0m0s/0,00MB"], "status bar")
        checks.equal(rows(), [], "empty list")
        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(s.proc), 0, "host exit code")
    finally:
        s.end()


@e2e.case()
def road(work):
    music = os.path.join(work, "music")
    comp = os.path.join(work, "comp")
    os.makedirs(music)
    os.makedirs(comp)
    a, b = os.path.join(music, "a.mp3"), os.path.join(music, "b.mp3")
    notes = os.path.join(music, "notes.mp3")
    make_mp3(a, 2)
    make_mp3(b, 3)
    with open(notes, "wb") as f:
        f.write(b"not a song " * 300)
    qsl = os.path.join(comp, "mp3pl.qsl")
    s = Session(work, [(a, "Song A"), (b, "Song B"), (notes, "Notes")])
    try:
        # The window follows the host's current song.
        wait_child(SF_PATH, lambda c: c.get("text") == "Song A...", "title of song A")
        checks.equal(children()[SF_POS]["text"], "1", "number of song A")

        # New PlayList: the folder browser, the play list created with its header.
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: os.path.exists(qsl), timeout=TIMEOUT, what="the play list")
        wait_child(BRSM_F, lambda c: c.get("text") == wh.winpath(comp)[:50] +
                   ("..." if len(wh.winpath(comp)) > 50 else ""), "folder label")
        header = read_ini(qsl)
        checks.equal([(n, list(k)) for n, k in header],
                     [("Main", ["TimeCreation", "DateCreation", "CodePage"])], "header only")
        # The code page of the names: the system's ANSI code page.
        checks.equal(header[0][1]["CodePage"], wh.ansi_encoding()[2:], "the code page recorded")

        # Add Song: one row and the totals.
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == [["1", "Song A"]], timeout=TIMEOUT, what="row of A")
        entries = read_ini(qsl)[1:]
        checks.equal([list(k) for _, k in entries], [["title", "pln", "file", "size", "time"]],
                     "keys in order")
        ea = entries[0][1]
        checks.equal((ea["title"], ea["pln"], ea["file"]), ("Song A", "0", wh.winpath(a)), "A")
        checks.equal(int(ea["size"]), os.path.getsize(a), "size of A")
        checks.check(int(ea["time"]) in (2, 3), "time of A: %s" % ea["time"])
        checks.check(re.fullmatch(r".*\d", entries[0][0]) is not None, "section name")
        wh.wait_until(lambda: panels()[1] == "1", timeout=TIMEOUT, what="one track")
        checks.equal(panels()[3], totals(int(ea["time"]), int(ea["size"])), "totals after A")

        # Add Song again: refused.
        click("&Add Song", XPB1)
        box = wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "File Allready added to the compilation!", "duplicate message")
        checks.equal(len(read_ini(qsl)), 2, "nothing written")

        # A second song, then Delete Song on the first.
        s.play(1)
        wait_child(SF_POS, lambda c: c.get("text") == "2", "number of song B")
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == [["1", "Song A"], ["2", "Song B"]], timeout=TIMEOUT,
                      what="two rows")
        checks.equal(wh.uidriver("select", "--caption", CAPTION, "--id", LV1, "--row", 0,
                                 timeout=TIMEOUT).returncode, 0, "select row 0")
        click("&Delete Song", XPB2)
        wh.wait_until(lambda: rows() == [["2", "Song B"]], timeout=TIMEOUT, what="B left")
        checks.equal([k["file"] for _, k in read_ini(qsl)[1:]], [wh.winpath(b)], "A erased")

        # A song that is not MP3: its warning, its size and time 0.
        s.play(2)
        wait_child(SF_POS, lambda c: c.get("text") == "3", "number of the notes")
        click("&Add Song", XPB1)
        box = wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "This file is not an mp3 format!\r\nThe size is calculated but "
                     "the Length of The Song is set to 0", "not-MP3 warning")
        wh.wait_until(lambda: len(rows()) == 2, timeout=TIMEOUT, what="notes listed")
        en = read_ini(qsl)[-1][1]
        checks.equal((en["size"], en["time"]), (str(os.path.getsize(notes)), "0"), "notes entry")

        # A listed file deleted on disk: reported by the next refresh, which Add Song runs.
        os.remove(b)
        s.play(0)
        wait_child(SF_POS, lambda c: c.get("text") == "1", "back on song A")
        click("&Add Song", XPB1)
        box = wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "Some of the files not found!\r\nAutomatic removed from the list",
                     "missing-file message")
        wh.wait_until(lambda: rows() == [["3", "Notes"], ["1", "Song A"]], timeout=TIMEOUT,
                      what="B gone from the list")
        checks.equal([k["file"] for _, k in read_ini(qsl)[1:]], [wh.winpath(notes), wh.winpath(a)],
                     "B erased from the file")
        wh.wait_until(lambda: panels()[1] == "2", timeout=TIMEOUT, what="two tracks")

        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(s.proc), 0, "host exit code")
    finally:
        s.end()


@e2e.case()
def read_only(work):
    music, comp = os.path.join(work, "music"), os.path.join(work, "comp")
    os.makedirs(music)
    os.makedirs(comp)
    a = os.path.join(music, "a.mp3")
    make_mp3(a, 1)
    qsl = os.path.join(comp, "mp3pl.qsl")
    s = Session(work, [(a, "Song A")])
    try:
        new_playlist(wh.winpath(comp))
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == [["1", "Song A"]], timeout=TIMEOUT, what="row of A")

        # A play list made read-only: the write error, the file untouched.
        before = open(qsl, "rb").read()
        os.chmod(qsl, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        checks.equal(wh.uidriver("select", "--caption", CAPTION, "--id", LV1, "--row", 0,
                                 timeout=TIMEOUT).returncode, 0, "select row 0")
        click("&Delete Song", XPB2)
        box = wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "Unable to write to %s." % wh.winpath(qsl), "write error")
        checks.equal(open(qsl, "rb").read(), before, "the read-only play list is untouched")
        os.chmod(qsl, stat.S_IRUSR | stat.S_IWUSR)

        checks.equal(rows(), [["1", "Song A"]], "the row stays")
        s.close()
    finally:
        s.end()


def no_box(what):
    checks.equal(wh.wait_box(CAPTION, press="ok", timeout=3, missing_ok=True), None, what)


@e2e.case()
def folder_away(work):
    music, other = os.path.join(work, "music"), os.path.join(work, "other")
    comp = os.path.join(work, "comp")
    away = music + ".away"
    for d in (music, other, comp):
        os.makedirs(d)
    a, b = os.path.join(music, "a.mp3"), os.path.join(music, "b.mp3")
    c = os.path.join(other, "c.mp3")
    make_mp3(a, 2)
    make_mp3(b, 3)
    make_mp3(c, 1)
    qsl = os.path.join(comp, "mp3pl.qsl")
    s = Session(work, [(a, "Song A"), (b, "Song B"), (c, "Song C")])
    try:
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: os.path.exists(qsl), timeout=TIMEOUT, what="the play list")
        for i, title in enumerate(("Song A", "Song B", "Song C")):
            s.play(i)
            wait_child(SF_POS, lambda ch: ch.get("text") == str(i + 1), "number of " + title)
            click("&Add Song", XPB1)
            wh.wait_until(lambda: len(rows()) == i + 1, timeout=TIMEOUT, what="row of " + title)
        ab = [k for _, k in read_ini(qsl)[1:3]]
        ab_totals = totals(sum(int(k["time"]) for k in ab), sum(int(k["size"]) for k in ab))
        both = [["1", "Song A"], ["2", "Song B"]]

        os.rename(music, away)
        # Delete Song of the entry of another folder: its refresh keeps A and B, whose folder is
        # not there, with their stored sizes and times.
        checks.equal(wh.uidriver("select", "--caption", CAPTION, "--id", LV1, "--row", 2,
                                 timeout=TIMEOUT).returncode, 0, "select row 2")
        click("&Delete Song", XPB2)
        wh.wait_until(lambda: rows() == both, timeout=TIMEOUT, what="A and B kept")
        no_box("no box for entries that could not be looked at")
        wh.wait_until(lambda: panels()[1] == "2", timeout=TIMEOUT, what="two tracks")
        checks.equal(panels()[3], ab_totals, "the stored sizes and times count")
        checks.equal([k["file"] for _, k in read_ini(qsl)[1:]], [wh.winpath(a), wh.winpath(b)],
                     "A and B stay in the play list")

        # New PlayList on the same folder: the same.
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: rows() == both, timeout=TIMEOUT, what="A and B listed again")
        no_box("no box after New PlayList either")
        checks.equal(len(read_ini(qsl)), 3, "nothing erased")

        # Renamed back: every row is there, and Add Song sees the songs as before.
        os.rename(away, music)
        s.play(2)
        wait_child(SF_POS, lambda ch: ch.get("text") == "3", "back on song C")
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == both + [["3", "Song C"]], timeout=TIMEOUT,
                      what="the three rows")
        no_box("no box with the folder back")
        s.play(0)
        wait_child(SF_POS, lambda ch: ch.get("text") == "1", "back on song A")
        click("&Add Song", XPB1)
        box = wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "File Allready added to the compilation!", "A is listed still")
        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(s.proc), 0, "host exit code")
    finally:
        if os.path.exists(away):
            os.rename(away, music)
        s.end()


COPY_PREFIX = "brasmolt - Copy Engine ("


def copy_window(*args):
    """The visible copy window (its boxes have captions like its own)."""
    return wh.uidriver("wait", "--caption-prefix", COPY_PREFIX, "--class", "Tfcopy", *args,
                       timeout=TIMEOUT)


@e2e.case()
def copy(work):
    music, comp = os.path.join(work, "music"), os.path.join(work, "comp")
    os.makedirs(music)
    os.makedirs(comp)
    a, b = os.path.join(music, "a.mp3"), os.path.join(music, "b.mp3")
    make_mp3(a, 2)
    make_mp3(b, 3)
    s = Session(work, [(a, "Song A"), (b, "Song B")])
    try:
        new_playlist(wh.winpath(comp))
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == [["1", "Song A"]], timeout=TIMEOUT, what="row of A")
        s.play(1)
        wait_child(SF_POS, lambda c: c.get("text") == "2", "number of song B")
        click("&Add Song", XPB1)
        wh.wait_until(lambda: len(rows()) == 2, timeout=TIMEOUT, what="two rows")

        click("Copy Mp3z", XPB5)
        checks.equal(copy_window().returncode, 0, "the copy window shows")
        wh.wait_until(lambda: wh.list_rows(COPY_PREFIX, prefix=True, timeout=TIMEOUT)[2] ==
                      [(1, 0, "Song A"), (1, 0, "Song B")], timeout=TIMEOUT, interval=0.2,
                      what="two copied rows")
        for name, src in (("a.mp3", a), ("b.mp3", b)):
            with open(src, "rb") as f1, open(os.path.join(comp, name), "rb") as f2:
                checks.check(f1.read() == f2.read(), "the copy of %s equals its source" % name)
        # The countdown runs; the button stays off all the while the window shows.
        wh.wait_until(lambda: "Self Close after" in copy_window().stdout, timeout=TIMEOUT,
                      interval=0.2, what="the countdown")
        for _ in range(5):
            checks.equal(children()[XPB5]["enabled"], 0, "Copy Mp3z off while the copy shows")

        # The user closes the copy window: it hides, the button comes back.
        checks.equal(copy_window("--close").returncode, 0, "the copy window hides")
        wait_child(XPB5, lambda c: c.get("enabled") == 1, "Copy Mp3z on again")
        checks.equal(sorted(os.listdir(comp)), ["a.mp3", "b.mp3", "mp3pl.qsl", "mp3pl.qsl.lock"],
                     "the copies and the play list, nothing else")
        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(s.proc), 0, "host exit code")
    finally:
        s.end()


# A run that lasts: on the emulated side each entry takes about half a second (its flush and
# rename, its row, the messages in between), whatever its size.
LONG_RUN_SONGS = 96
LONG_RUN_SONG_BYTES = 1024 * 1024


def long_compilation(work):
    """A compilation folder whose play list lists LONG_RUN_SONGS files (not MP3 at all: the copy
    does not look); (music folder, compilation folder)."""
    music, comp = os.path.join(work, "music"), os.path.join(work, "comp")
    os.makedirs(music)
    os.makedirs(comp)
    text = "[Main]\r\nTimeCreation=10:00:00\r\nDateCreation=16.12.2026\r\n"
    data = bytes(range(256)) * (LONG_RUN_SONG_BYTES // 256)
    for k in range(1, LONG_RUN_SONGS + 1):
        song = os.path.join(music, "song%02d.mp3" % k)
        with open(song, "wb") as f:
            f.write(data)
        text += ("[10:00:00%d]\r\ntitle=Song %d\r\npln=%d\r\nfile=%s\r\nsize=%d\r\ntime=30\r\n" %
                 (k, k, k - 1, wh.winpath(song), len(data)))
    with open(os.path.join(comp, "mp3pl.qsl"), "wb") as f:
        f.write(text.encode(wh.ansi_encoding()))
    return music, comp


def list_songs_again(music, comp, times):
    """Adds to the play list of long_compilation `times` more entries for each of its songs."""
    entry = "[10:00:%02d%d]\r\ntitle=Song %d again\r\npln=%d\r\nfile=%s\r\nsize=%d\r\ntime=30\r\n"
    text = "".join(entry %
                   (t, k, k, t * LONG_RUN_SONGS + k - 1,
                    wh.winpath(os.path.join(music, "song%02d.mp3" % k)), LONG_RUN_SONG_BYTES)
                   for t in range(1, times + 1) for k in range(1, LONG_RUN_SONGS + 1))
    with open(os.path.join(comp, "mp3pl.qsl"), "ab") as f:
        f.write(text.encode(wh.ansi_encoding()))


def copy_rows():
    """The copy window's rows, hidden or not: [(image, selected, title)]. Its boxes carry a caption
    like its own, so the window is named by its class too."""
    done = wh.uidriver("rows", "--caption-prefix", COPY_PREFIX, "--class", "Tfcopy",
                       timeout=TIMEOUT)
    if done.returncode != 0:
        raise AssertionError("uidriver rows: exit %d\n%s" % (done.returncode, done.stderr))
    out = []
    for line in done.stdout.splitlines():
        kind, *fields = line.split("\t")
        item = dict(f.partition("=")[::2] for f in fields)
        if kind == "row":
            out.append((int(item["image"]), int(item["selected"]), wh.unescape(item["text"])))
    return out


def copy_box(*args, timeout=TIMEOUT):
    """A box of the copy run: its caption is the copy window's caption of the moment."""
    done = wh.uidriver("wait", "--caption-prefix", COPY_PREFIX, "--class", wh.BOX_CLASS, *args,
                       timeout=timeout)
    if done.returncode != 0 or not done.stdout.strip():
        raise AssertionError("no copy box: %s%s" % (done.stdout, done.stderr))
    return wh.Seen(done.stdout.splitlines()[0])


def top_windows():
    """(class, caption, box text) of every visible top-level window."""
    done = wh.uidriver("list", timeout=TIMEOUT)
    out = []
    for line in done.stdout.splitlines():
        fields = [wh.unescape(f) for f in line.split("\t")[1:]] + ["", ""]
        out.append(tuple(fields[:3]))
    return out


# Long runs of big files and a countdown: the 32-bit side only.
@e2e.case(e2e.I686_ONLY)
def nested(work):
    """Copy runs never nest: Copy Mp3z stays off while the final boxes of a run are open, even
    with the copy window closed, and a run started the moment the window was closed during a
    countdown is not disturbed by that countdown's timer."""
    music, comp = long_compilation(work)
    s = Session(work, [(os.path.join(music, "song01.mp3"), "Song 1")])
    held = None
    try:
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: len(rows()) == LONG_RUN_SONGS, timeout=TIMEOUT,
                      what="the listed songs")

        # A run whose last song has gone meanwhile ends in its report box. The user closes the
        # copy window while the box is open: the run is still in progress until the box is
        # answered, so Copy Mp3z stays off.
        last = os.path.join(music, "song%02d.mp3" % LONG_RUN_SONGS)
        kept = open(last, "rb").read()
        os.remove(last)
        click("Copy Mp3z", XPB5)
        box = copy_box(timeout=TIMEOUT * 4)
        checks.equal(box.text, "1 file(s) are not copied!\r\nCause's of the problem:\r\n"
                     "1.The file is not found;\r\n2.Stream Copy Error;\r\n3.NOT Enough Memory;"
                     "\r\n4.Progress Stoped by user;", "the run's report")
        checks.equal(copy_window("--close").returncode, 0, "the copy window hides")
        for _ in range(3):
            checks.equal(children()[XPB5]["enabled"], 0, "Copy Mp3z off while the box is open")
        checks.equal(wh.click(CAPTION, button="Copy Mp3z", timeout=TIMEOUT), 3,
                     "Copy Mp3z cannot be pressed while the box is open")
        checks.equal([r[0] for r in copy_rows()], [1] * (LONG_RUN_SONGS - 1) + [0],
                     "one run's rows")
        copy_box("--press", "ok")
        wait_child(XPB5, lambda c: c.get("enabled") == 1, "Copy Mp3z on once the run returned")
        with open(last, "wb") as f:
            f.write(kept)
        for name in os.listdir(comp):
            if name not in ("mp3pl.qsl", "mp3pl.qsl.lock"):
                os.remove(os.path.join(comp, name))

        # A whole run, then its countdown.
        click("Copy Mp3z", XPB5)
        wh.wait_until(lambda: "Self Close after" in copy_window().stdout, timeout=TIMEOUT * 4,
                      interval=0.5, what="the countdown of the second run")
        # The third run copies every song four times: long enough to be looked at while it runs,
        # on a fast machine too.
        list_songs_again(music, comp, 3)

        # The third run waits, its window answering, while another program holds the play
        # list's lock (its looks at the list again are made under it): it is still running
        # when the test looks, on any machine. The test lets go once it has looked.
        held = hold_lock(comp)

        # The user closes the window during the countdown and presses Copy Mp3z the moment it
        # comes on, well within the second before the countdown's next tick.
        presser = wh.start(wh.binary(wh.UIDRIVER), "click", "--caption", CAPTION, "--button",
                           "Copy Mp3z", "--when-enabled", "--timeout", wh.deadline(TIMEOUT))
        wh.LineFollower(presser.stdout).wait_line("waiting", timeout=TIMEOUT)
        checks.equal(copy_window("--close").returncode, 0, "the copy window hides")
        checks.equal(wh.finish(presser), 0, "Copy Mp3z pressed as it came on")
        checks.equal(copy_window().returncode, 0, "the third run's window")

        # The third run: its window stays up with its percentage, its button off, until the
        # "Dublicated file names!" box at its end (every name is taken by the second run).
        seen, end, looked = [], None, time.monotonic()
        while end is None:
            before, looked = looked, time.monotonic()
            windows = top_windows()
            boxes = [w for w in windows if w[0] == wh.BOX_CLASS and w[1].startswith(COPY_PREFIX)]
            if boxes:
                end = boxes[0]
                break
            seen.append([w[1] for w in windows if w[0] == "Tfcopy"])
            checks.equal(children()[XPB5]["enabled"], 0, "Copy Mp3z off during the third run")
            held.close()  # looked at: the run may go on
            checks.check(len(seen) < 200, "the third run ends")
            if len(seen) >= 200:
                break
        print("captions during the third run:", seen)
        # Each look starts two programs, seconds apart under emulation on a loaded machine: at
        # least one look must land inside the run.
        checks.check(len(seen) >= 1, "the third run was watched: %r" % seen)
        for captions in seen:
            checks.check(len(captions) == 1 and re.fullmatch(r"brasmolt - Copy Engine \(\d+%\)",
                                                             captions[0]),
                         "the window shows the run's percentage: %r" % captions)
        if end:
            # The run ended, and its countdown started, after the look before the one that
            # found the box.
            ended_after = before
            checks.equal(end[2], "Dublicated file names!\r\nAdded extra symbols!", "the end box")
            checks.equal(end[1], COPY_PREFIX + "100%)", "the end box's caption")
            copy_box("--press", "ok")
        copied = [n for n in os.listdir(comp) if n not in ("mp3pl.qsl", "mp3pl.qsl.lock")]
        checks.equal(len(copied), 5 * LONG_RUN_SONGS,
                     "the second and third runs' copies: %r" % copied)
        checks.equal([r[0] for r in copy_rows()], [1] * (4 * LONG_RUN_SONGS),
                     "every row of the third run copied")
        # Its countdown counts from the run's end: no tick of the earlier countdown was counted
        # during the run.
        caption = wh.wait_until(lambda: re.search(r"Self Close after (\d+)\)",
                                                  copy_window().stdout),
                                timeout=TIMEOUT, interval=0.5, what="the third run's countdown")
        if end:
            ticks = 60 - int(caption.group(1))
            checks.check(ticks <= time.monotonic() - ended_after + 1,
                         "the countdown counted %d ticks in %.1f s" %
                         (ticks, time.monotonic() - ended_after))
        checks.equal(copy_window("--close").returncode, 0, "the copy window hides")
        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(s.proc), 0, "host exit code")
    finally:
        if held:
            held.close()
        s.end()


def hold_lock(comp):
    """Takes the play list's lock as another program does (an fcntl lock on its first byte, as
    LockFileEx under Wine and the Linux tool take it); let go by closing the file."""
    f = open(os.path.join(comp, "mp3pl.qsl.lock"), "a+b")
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
    return f


def listed_files(qsl):
    return [keys.get("file") for _, keys in read_ini(qsl)[1:]]


@e2e.case(e2e.I686_ONLY)
def shared_list(work):
    music = os.path.join(work, "music")
    os.makedirs(music)
    mine = [os.path.join(music, "p%d.mp3" % i) for i in range(10)]
    for p in mine:
        make_mp3(p, 1)
    theirs = []
    for i in range(10):
        theirs.append(os.path.join(music, "t%d.mp3" % i))
        with open(theirs[-1], "wb") as f:
            f.write(os.urandom(5000))
    comp = os.path.join(work, "comp")
    os.makedirs(comp)
    qsl = os.path.join(comp, "mp3pl.qsl")
    s = Session(work, [(p, "Song %d" % i) for i, p in enumerate(mine)])
    try:
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: os.path.exists(qsl), timeout=TIMEOUT, what="the play list")
        tools = [wh.start(wh.binary("cli/brasmolt.exe"), "add", wh.winpath(comp), wh.winpath(t),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for t in theirs]
        for i, p in enumerate(mine):
            s.play(i)
            wait_child(SF_PATH, lambda c, i=i: c.get("text") == ("Song %d" % i)[:20] + "...",
                       "song %d" % i)
            click("&Add Song", XPB1)
            wh.wait_until(lambda p=p: wh.winpath(p) in listed_files(qsl), timeout=TIMEOUT,
                          what="the entry of song %d" % i)
        codes = [wh.finish(t, timeout=TIMEOUT) for t in tools]
        kept = listed_files(qsl)
        want = sorted(wh.winpath(p) for p in mine + theirs)
        print("the plug-in's 10 and the tools' 10: %d of 20 kept, tools' exits %s"
              % (len(set(kept) & set(want)), sorted(set(codes))))
        checks.equal(sorted(kept), want, "every entry kept, once")
        checks.equal(set(codes), {0}, "every tool exits 0")
    finally:
        s.end()


def one_song(work):
    """A song of one second, and an empty compilation folder: (song, folder, its play list)."""
    song = os.path.join(work, "a.mp3")
    make_mp3(song, 1)
    comp = os.path.join(work, "comp")
    os.makedirs(comp)
    return song, comp, os.path.join(comp, "mp3pl.qsl")


@e2e.case(e2e.I686_ONLY)
def lock_wait(work):
    song, comp, qsl = one_song(work)
    s = Session(work, [(song, "Song A")])
    try:
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: os.path.exists(qsl), timeout=TIMEOUT, what="the play list")
        before = open(qsl, "rb").read()
        held = hold_lock(comp)
        try:
            click("&Add Song", XPB1)
            started = time.monotonic()
            # The window answers while Add Song waits for the lock.
            checks.equal(children()[SF_PATH]["text"], "Song A...", "the window answers")
            box = wh.wait_box(CAPTION, press="ok", contains="Unable to write",
                              timeout=wh.deadline(60))
            waited = time.monotonic() - started
        finally:
            held.close()
        print("Add Song gave up after %.1f s" % waited)
        checks.equal(box.text, "Unable to write to %s." % wh.winpath(qsl), "the write error")
        checks.check(waited >= 9, "it waited for the lock (%.1f s)" % waited)
        checks.equal(open(qsl, "rb").read(), before, "nothing written")
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == [["1", "Song A"]], timeout=TIMEOUT,
                      what="the entry once the lock was let go")
    finally:
        s.end()


@e2e.case(e2e.I686_ONLY)
def code_page(work):
    # This side runs in code page 1251: the list says its names are in 1252.
    song, comp, qsl = one_song(work)
    text = ("[Main]\r\nTimeCreation=1\r\nCodePage=1252\r\n"
            "[s1]\r\ntitle=A\r\npln=0\r\nfile=%s\r\nsize=1\r\ntime=1\r\n"
            "[s2]\r\ntitle=Gone\r\npln=1\r\nfile=%s\r\nsize=1\r\ntime=1\r\n"
            % (wh.winpath(song), wh.winpath(os.path.join(work, "gone.mp3")))).encode("ascii")
    with open(qsl, "wb") as f:
        f.write(text)
    s = Session(work, [(song, "Song A")])
    try:
        new_playlist(wh.winpath(comp))
        wh.wait_until(lambda: len(rows()) == 2, timeout=TIMEOUT, what="both rows")
        checks.equal(open(qsl, "rb").read(), text, "the refresh erased nothing")
        checks.check(wh.wait_box(CAPTION, timeout=1, missing_ok=True) is None, "and said nothing")
        click("&Add Song", XPB1)
        box = wh.wait_box(CAPTION, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "This play list holds its names in code page 1252, this system in "
                     "code page %s.\r\nNothing is added to it here, and no entry is removed from "
                     "it because its file looks gone." % wh.ansi_encoding()[2:], "the box")
        checks.equal(open(qsl, "rb").read(), text, "Add Song wrote nothing")
    finally:
        s.end()


@e2e.case()
def lifecycle(work):
    song = os.path.join(work, "a.mp3")
    make_mp3(song, 1)
    s = Session(work, [(song, "Song A")], "--loads", "2")
    try:
        wait_child(SF_PATH, lambda c: c.get("text") == "Song A...", "the title")
        s.lines.wait_line("render 0", timeout=TIMEOUT)
        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(s.lines.wait_line(lambda l: l.startswith("left "), timeout=TIMEOUT),
                     "left 0", "no window left after the unload")
        # Loaded again: a new window, which the user closes too.
        checks.equal(s.lines.wait_line(lambda l: l.startswith("init"), timeout=TIMEOUT), "init 0",
                     "second init")
        wh.wait_until(lambda: len([l for l in s.lines.lines if l == "init 0"]) == 2,
                      timeout=TIMEOUT, what="the second load")
        wait_child(SF_PATH, lambda c: c.get("text") == "Song A...", "title in the new window")
        wh.wait_window(CAPTION, close=True, timeout=TIMEOUT)
        wh.wait_until(lambda: s.lines.lines.count("unloaded") == 2, timeout=TIMEOUT,
                      what="the second unload")
        checks.equal(wh.finish(s.proc), 0, "host exit code")
        checks.equal(s.lines.lines.count("render 1"), 2, "Render 1 once per load")
    finally:
        s.end()


@e2e.case()
def keys(work):
    """The keyboard: Alt+N for New PlayList, Enter for Add Song (the default button)."""
    music, comp = os.path.join(work, "music"), os.path.join(work, "comp")
    os.makedirs(music)
    os.makedirs(comp)
    a = os.path.join(music, "a.mp3")
    make_mp3(a, 1)
    s = Session(work, [(a, "Song A")])
    try:
        wait_child(SF_PATH, lambda c: c.get("text") == "Song A...", "the title")
        new_playlist(wh.winpath(comp), by_key=True)
        wh.wait_until(lambda: os.path.exists(os.path.join(comp, "mp3pl.qsl")), timeout=TIMEOUT,
                      what="the play list")
        wait_child(XPB1, lambda c: c.get("enabled") == 1, "Add Song enabled")
        key("--vk", 13)
        wh.wait_until(lambda: rows() == [["1", "Song A"]], timeout=TIMEOUT, what="row of A")
        s.close()
    finally:
        s.end()


@e2e.case()
def reinit(work):
    song = os.path.join(work, "a.mp3")
    make_mp3(song, 1)
    s = Session(work, [(song, "Song A")], "--inits", "2")
    try:
        wait_child(SF_PATH, lambda c: c.get("text") == "Song A...", "the title")
        s.lines.wait_line("render 0", timeout=TIMEOUT)
        s.close()
        s.lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(s.proc), 0, "host exit code")
        events = [l for l in s.lines.lines if not l.startswith(("playlist", "loaded", "header",
                                                                  "module"))]
        second = events[events.index("quit") + 1:]
        checks.equal(second[:4], ["init 0", "render 1", "renders 1", "quit"],
                     "the second Init: Render 1 at once, then Quit")
        checks.equal(events.count("unloaded"), 1, "one load")
    finally:
        s.end()



@e2e.case()
def wide_name(work):
    music, comp = os.path.join(work, "music"), os.path.join(work, "comp")
    os.makedirs(music)
    os.makedirs(comp)
    song = os.path.join(music, "\u66f2\u540d.mp3")  # no character of it in code page 1251
    make_mp3(song, 2)
    listing = os.path.join(work, "host.txt")

    def host_list(*settings):
        """The host's list in UTF-8: its ANSI requests give '?' for the Japanese characters."""
        lines = ["text=utf-8", "version=0x5066", *settings,
                 wh.winpath(song) + "|\u66f2\u540d Title", "current=0"]
        wh.write_atomic(listing, ("\n".join(lines) + "\n").encode("utf-8"))

    def reloads():
        return lines.lines.count("playlist 1 current=0")

    host_list("unknown=1", "wide=no")  # a player that does not know the wide request
    proc, lines = wh.start_host(wh.binary("win32/vis_brsm.dll"), listing, "--max-seconds", "400")
    try:
        lines.wait_line("init 0", timeout=TIMEOUT + wh.WINE_START_SECONDS)
        new_playlist(wh.winpath(comp))
        wait_child(XPB4, lambda c: c.get("enabled") == 1, "Open Folder on: the folder is chosen")
        for settings in (("unknown=1", "wide=no"), ("unknown=0", "wide=no")):
            if settings[0] != "unknown=1":
                count = reloads()
                host_list(*settings)
                wh.wait_until(lambda: reloads() > count, timeout=TIMEOUT, what="the host's reload")
            # Ticks come every second: the answer is never read as an address.
            for _ in range(4):
                checks.equal(children()[XPB1]["enabled"], 0,
                             "Add Song off with the answer %s" % settings[0])
                time.sleep(0.5)
            checks.check(proc.poll() is None, "the host stands after %s" % settings[0])

        host_list()  # the player gives the wide path
        click("&Add Song", XPB1)
        wh.wait_until(lambda: rows() == [["1", "?? Title"]], timeout=TIMEOUT,
                      what="the row, titled as the player gives it")
        qsl = os.path.join(comp, "mp3pl.qsl")
        entry = read_ini(qsl)[1][1]
        short = entry["file"]
        checks.check(re.fullmatch(r"[\x20-\x7e]+", short) is not None and "?" not in short,
                     "the entry holds the short path: %r" % short)
        checks.check(short.lower().endswith(".mp3"), "a short name of the song: " + short)
        checks.equal(entry["title"], "?? Title", "the title as the player gives it")
        # The MP3 reader opened it: the file's size and its play time.
        checks.equal(int(entry["size"]), os.path.getsize(song), "the size of the song")
        checks.check(int(entry["time"]) in (2, 3), "the play time: " + entry["time"])

        done = wh.run(wh.binary("cli/brasmolt.exe"), "copy", wh.winpath(qsl), timeout=60)
        checks.equal(done.returncode, 0, "copy: " + done.stdout + done.stderr)
        # The copy gets the song's own long name, written with the wide functions.
        copies = sorted(n for n in os.listdir(comp) if n not in ("mp3pl.qsl", "mp3pl.qsl.lock"))
        checks.equal(copies, ["\u66f2\u540d.mp3"], "the copy has the song's long name")
        with open(song, "rb") as f1, open(os.path.join(comp, "\u66f2\u540d.mp3"), "rb") as f2:
            checks.check(f1.read() == f2.read(), "the copy equals the song")
        wh.wait_window(CAPTION, close=True, timeout=TIMEOUT)
        lines.wait_line("quit", timeout=TIMEOUT)
        lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(proc), 0, "host exit code")
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    if not shutil.which("lame"):
        print("skipped: lame is not installed")
        sys.exit(wh.SKIP)
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
