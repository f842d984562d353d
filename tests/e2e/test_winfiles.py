#!/usr/bin/env python3
"""The Windows file, clock and locale code of the INI layer, run by the Windows build of the
tests' driver `brsm_testcli` under Wine, with file_tool.exe playing the other programs.

  test_winfiles.py read_only     a read-only play list is refused, left as it was, and written
                                 again once the mark is gone
  test_winfiles.py attributes    hidden and system stay on a written play list
  test_winfiles.py sharing       another program holding the play list open: the write waits for
                                 a brief hold, fails cleanly on a long one
  test_winfiles.py recorded_temps  a write under the lock removes the temporary file its lock file
                                 records once nobody holds it open, and nothing that only looks
                                 like one
  test_winfiles.py clock_texts   a new play list's time and date as en_US and bg_BG write them
"""

import datetime
import os
import re
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

TOOL = "tools/testcli/brsm_testcli.exe"
START = b"[Main]\r\nTimeCreation=10:00:00\r\n[10:00:0045]\r\ntitle=Song\r\npln=3\r\n"
checks = wh.Checks()


def tool(*args, env=None):
    return wh.run(wh.binary(TOOL), *args, timeout=60, env=env)


def file_tool(*args):
    return wh.run(wh.fixture("file_tool.exe"), *args, timeout=30)


def attributes(path):
    done = file_tool("attrib", wh.winpath(path))
    assert done.returncode == 0, done.stdout
    return done.stdout.strip()


def set_attributes(path, *changes):
    done = file_tool("attrib", wh.winpath(path), *changes)
    assert done.returncode == 0, done.stdout
    return done.stdout.strip()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def new_playlist(work, data=START):
    path = os.path.join(work, "mp3pl.qsl")
    with open(path, "wb") as f:
        f.write(data)
    return path


def write_error(path):
    return "brsm_testcli ini: Unable to write to %s\n" % wh.winpath(path)


@e2e.case(e2e.X86_64_ONLY)
def read_only(work):
    path = new_playlist(work)
    checks.equal(set_attributes(path, "+r"), "ra", "attributes after +r")
    for op in (("set", "10:00:0045", "time", "60"), ("erase", "10:00:0045"),
               ("set", "New", "k", "v")):
        done = tool("ini", op[0], wh.winpath(path), *op[1:])
        checks.equal((done.returncode, done.stderr), (1, write_error(path)), "%s on read-only" % op[0])
    checks.equal(read(path), START, "the read-only play list is unchanged")
    checks.equal(attributes(path), "ra", "still read-only")
    checks.equal(os.listdir(work), ["mp3pl.qsl"], "nothing left beside it")
    done = tool("ini", "get", wh.winpath(path), "10:00:0045", "pln")
    checks.equal((done.returncode, done.stdout), (0, "3\n"), "reads work")
    set_attributes(path, "-r")
    done = tool("ini", "set", wh.winpath(path), "10:00:0045", "time", "60")
    checks.equal((done.returncode, done.stderr), (0, ""), "write once the mark is gone")
    checks.equal(read(path), START + b"time=60\r\n", "written")


@e2e.case(e2e.X86_64_ONLY, name="attributes")
def attributes_case(work):
    # Wine marks every file as archive whatever is set, so only hidden and system tell here.
    path = new_playlist(work)
    for before in ("hs", "", "h", "s", "hs"):
        set_attributes(path, "-h", "-s", *["+" + c for c in before])
        checks.equal(attributes(path), before + "a", "attributes set up")
        value = "v" + before
        done = tool("ini", "set", wh.winpath(path), "Main", "k", value)
        checks.equal(done.returncode, 0, "write with attributes %r" % before)
        checks.equal(attributes(path), before + "a", "attributes after a write over %r" % before)
        get = tool("ini", "get", wh.winpath(path), "Main", "k")
        checks.equal(get.stdout, value + "\n", "value written over %r" % before)
    checks.equal(os.listdir(work), ["mp3pl.qsl"], "nothing left beside it")


# (sharing of the other program's handle, how long it holds on after our write began, whether
# our write succeeds). A hold ends after `after_ms` once our temporary file appears.
SHARING = [
    ("rw", 300, True),    # a virus scanner that lets go within moments
    ("rw", 4000, False),  # one that does not
    ("r", 4000, False),   # no write sharing: Windows' own functions fail too
]


@e2e.case(e2e.X86_64_ONLY)
def sharing(work):
    for share, after_ms, ok in SHARING:
        what = "held with sharing %r, %d ms" % (share, after_ms)
        path = new_playlist(work)
        args = ["hold", wh.winpath(path), share, "20000", wh.winpath(path) + ".~brsm-*.tmp",
                str(after_ms)]
        holder = wh.start(wh.fixture("file_tool.exe"), *args)
        lines = wh.LineFollower(holder.stdout)
        try:
            lines.wait_line("held", timeout=wh.WINE_START_SECONDS)
            done = tool("ini", "set", wh.winpath(path), "10:00:0045", "time", "60")
            if ok:
                checks.equal((done.returncode, done.stderr), (0, ""), what)
                checks.equal(read(path), START + b"time=60\r\n", what + ": written")
            else:
                checks.equal((done.returncode, done.stderr), (1, write_error(path)), what)
                checks.equal(read(path), START, what + ": the play list is untouched")
            checks.equal(sorted(os.listdir(work)), ["mp3pl.qsl"], what + ": nothing left beside it")
            checks.equal(wh.finish(holder, timeout=30), 0, what + ": the holder ends")
            lines.wait_line("released", timeout=10)
            checks.check("seen" in lines.lines, what + ": the write was tried while held")
        finally:
            if holder.poll() is None:
                holder.kill()
        os.remove(path)


@e2e.case(e2e.X86_64_ONLY)
def recorded_temps(work):
    """A write under the play list's lock (the Windows tool's) removes the temporary file that the
    lock file records, once no program holds it open, and no file that only looks like one."""
    path = new_playlist(work, b"[Main]\r\nTimeCreation=10:00:00\r\n")
    now = time.time()
    recorded = "mp3pl.qsl.~brsm-0badc0de.tmp"
    lookalikes = ["mp3pl.qsl.~brsm-12345678.tmp", "other.qsl.~brsm-0badc0de.tmp",
                  "mp3pl.qsl.~0badc0de"]
    for name in [recorded] + lookalikes:
        p = os.path.join(work, name)
        with open(p, "wb") as f:
            f.write(b"[Main]\r\n")
        os.utime(p, (now - 3600, now - 3600))
    # The record of a writer that was killed: the file's identity (its file index, which Wine
    # takes from the inode) and its name.
    with open(path + ".lock", "wb") as f:
        f.write(b"%016x\t%s\r\n" % (os.stat(os.path.join(work, recorded)).st_ino,
                                      recorded.encode()))
    song = os.path.join(work, "a.mp3")
    with open(song, "wb") as f:
        f.write(b"x" * 1000)
    # Held open by another program (a virus scanner): it stays, and so does its record.
    holder = wh.start(wh.fixture("file_tool.exe"), "hold", wh.winpath(os.path.join(work, recorded)),
                      "rwd", "20000", wh.winpath(song) + ".never", "0")
    lines = wh.LineFollower(holder.stdout)
    try:
        lines.wait_line("held", timeout=wh.WINE_START_SECONDS)
        done = wh.run(wh.binary("cli/brasmolt.exe"), "add", wh.winpath(work), wh.winpath(song),
                      timeout=60)
        checks.equal(done.returncode, 0, "a write while it is held: " + done.stderr)
        checks.check(os.path.exists(os.path.join(work, recorded)), "a recorded file held open stays")
        checks.check(recorded.encode() in read(path + ".lock"), "and stays recorded")
    finally:
        holder.kill()
        holder.wait()
    done = wh.run(wh.binary("cli/brasmolt.exe"), "rm", wh.winpath(work), "1", timeout=60)
    checks.equal(done.returncode, 0, "the next write: " + done.stderr)
    names = set(os.listdir(work))
    checks.check(recorded not in names, "the recorded temporary file is removed")
    for name in lookalikes:
        checks.check(name in names, "%s stays" % name)
    checks.equal(names - set(lookalikes), {"mp3pl.qsl", "mp3pl.qsl.lock", "a.mp3"},
                 "nothing else left")
    checks.equal(read(path + ".lock"), b"", "the record is empty again")


def expected_texts(locale, moment):
    """The long time and a pattern of the short date as Wine's locale data writes them."""
    t = moment
    if locale == "en_US":
        hour = t.hour % 12 or 12
        return ("%d:%02d:%02d %s" % (hour, t.minute, t.second, "AM" if t.hour < 12 else "PM"),
                re.escape("%d/%d/%d" % (t.month, t.day, t.year)))
    # bg_BG: "H:mm:ss ч." and "d.M.yyyy г." (the space before "г." is one that code page 1251
    # has no letter for, so it comes as the platform's replacement character).
    return ("%d:%02d:%02d ч." % (t.hour, t.minute, t.second),
            re.escape("%d.%d.%d" % (t.day, t.month, t.year)) + ".г\\.")


@e2e.case(e2e.X86_64_ONLY)
def clock_texts(work):
    for locale, encoding in (("en_US", "cp1252"), ("bg_BG", "cp1251")):
        folder = os.path.join(work, locale)
        os.makedirs(folder)
        before = datetime.datetime.now()
        done = tool("playlist", "create", wh.winpath(folder), env={"LC_ALL": locale + ".UTF-8"})
        after = datetime.datetime.now()
        checks.equal(done.returncode, 0, locale + ": create")
        text = read(os.path.join(folder, "mp3pl.qsl")).decode(encoding)
        m = re.fullmatch(r"\[Main\]\r\nTimeCreation=(.*)\r\nDateCreation=(.*)\r\n"
                         r"CodePage=(\d+)\r\n", text)
        if not checks.check(m, "%s: the header section: %r" % (locale, text)):
            continue
        checks.equal(m.group(3), encoding[2:], "%s: the code page of the names" % locale)
        moments = [before + datetime.timedelta(seconds=s)
                   for s in range(int((after - before).total_seconds()) + 2)]
        accepted = [expected_texts(locale, t) for t in moments]
        checks.check(m.group(1) in [a[0] for a in accepted],
                     "%s: TimeCreation %r, expected one of %r" % (locale, m.group(1),
                                                                  [a[0] for a in accepted]))
        checks.check(any(re.fullmatch(a[1], m.group(2)) for a in accepted),
                     "%s: DateCreation %r" % (locale, m.group(2)))
        again = tool("playlist", "create", wh.winpath(folder), env={"LC_ALL": locale + ".UTF-8"})
        checks.equal(again.returncode, 1, locale + ": a second create fails")


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
