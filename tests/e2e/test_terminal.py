#!/usr/bin/env python3
"""The Windows build of the `brasmolt` tool under Wine, where the platform matters: Windows paths
and drive letters, the system's ANSI code page, the play list as the plug-in and the copy manager
read it.

  test_terminal.py tool        new, add, import (M3U8 in UTF-8; an M3U naming an ID3v2.4-tagged
                               song by a file:// URL with UTF-8 escapes), info, ls (--json),
                               prune, rm and copy
                               with every option, on Windows paths; ls marks an entry on a drive
                               that is not there, one whose file is gone and, with the music
                               folder renamed away, the entries of that folder, and erases none;
                               prune erases the gone one only
  test_terminal.py smoke       --version (the native tool's), new, add, ls and copy once (the
                               shipped 32-bit side)
  test_terminal.py round_trip  a play list made by `brasmolt add` opened by the plug-in in the
                               simulated host (its list and totals) and copied by the copy
                               manager (brasmoltv20.exe copymgr)
  test_terminal.py wide        a song named outside the code page given on the command line is
                               stored by its short path; on a console (a terminal) ls shows the
                               titles right, as the redirected output holds them in the ANSI
                               code page
  test_terminal.py at_once     twenty `add` of the Windows tool at once, three rounds: every entry
                               kept, every exit 0
  test_terminal.py with_linux  ten Windows and ten Linux tools adding to one list at once: the
                               lock of one excludes the other (LockFileEx under Wine is an fcntl
                               lock), every entry kept
"""

import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

checks = wh.Checks()
TOOL = "cli/brasmolt.exe"
TIMEOUT = 60


def make_mp3(path, seconds, title=None):
    """A real MP3 file from lame: silence at 128 kbit/s, with an ID3v1 title when given."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pcm = path + ".raw"
    with open(pcm, "wb") as f:
        f.write(b"\0" * (44100 * 2 * 2 * seconds))
    tags = ["--id3v1-only", "--tt", title] if title else []
    subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                    "--little-endian", "-m", "s", "-b", "128", "--cbr", *tags, pcm, path],
                   check=True)
    os.remove(pcm)


def tool(*args):
    """Runs the Windows tool; (exit code, stdout, stderr) as text in the ANSI code page."""
    done = wh.run(wh.binary(TOOL), *args, timeout=TIMEOUT)
    return done.returncode, done.stdout, done.stderr


def read_ini(path):
    """An independent reader of the play list: [(section, {key: value})] in file order."""
    sections = []
    with open(path, "rb") as f:
        data = f.read().decode(wh.ansi_encoding())
    for line in data.split("\r\n"):
        m = re.fullmatch(r"\[(.*)\]", line)
        if m:
            sections.append((m.group(1), {}))
        elif "=" in line and sections:
            key, _, value = line.partition("=")
            sections[-1][1][key] = value
    return sections


def totals(seconds, size):
    """The status bar's totals with the decimal separator of Wine's locale."""
    sep = "," if wh.ansi_encoding() == "cp1251" else "."
    return "%dm%ds/%s" % (seconds // 60, seconds % 60,
                          ("%.2f" % (size / 1048576.0)).replace(".", sep) + "MB")


def local_name():
    """A name beyond ASCII that the ANSI code page of Wine's locale holds."""
    return "\u041f\u0435\u0441\u043d\u044f" if wh.ansi_encoding() == "cp1251" else "Beyonc\u00e9"


@e2e.case(e2e.X86_64_ONLY, name="tool")
def tool_case(work):
    music = os.path.join(work, "Music Dir")
    comp = os.path.join(work, "My Comp")
    a, b = os.path.join(music, "a.mp3"), os.path.join(music, "b c.mp3")
    local = local_name()
    beyonce = os.path.join(music, local + ".mp3")
    make_mp3(a, 2, title="Title A")
    make_mp3(b, 3)
    make_mp3(beyonce, 1)
    with open(os.path.join(music, "\u65e5\u672c.mp3"), "wb") as f:  # no cp1252 name
        f.write(b"x" * 1000)

    code, out, err = tool("new", wh.winpath(comp))
    checks.equal((code, out.strip()), (0, wh.winpath(comp) + "\\mp3pl.qsl"), "new: " + err)
    code, out, err = tool("add", wh.winpath(comp) + "\\", wh.winpath(a), wh.winpath(b))
    checks.equal(code, 0, "add: " + err)
    qsl = os.path.join(comp, "mp3pl.qsl")
    entries = read_ini(qsl)
    checks.equal([(k["title"], k["pln"], k["file"]) for _, k in entries[1:]],
                 [("Title A", "0", wh.winpath(a)), ("b c", "1", wh.winpath(b))],
                 "titles, numbers and full Windows paths")
    checks.equal([int(k["size"]) for _, k in entries[1:]],
                 [os.path.getsize(a), os.path.getsize(b)], "sizes")
    times = [int(k["time"]) for _, k in entries[1:]]
    checks.check(times[0] in (2, 3) and times[1] in (3, 4), "times: %r" % times)

    code, _, err = tool("add", wh.winpath(comp), wh.winpath(a))
    checks.equal(code, 1, "a listed file is refused")
    checks.check("File Allready added to the compilation!" in err, "duplicate message: " + err)
    checks.equal(len(read_ini(qsl)), 3, "nothing written for the duplicate")

    # Another player's list in UTF-8, with names relative to its own folder.
    lists = os.path.join(work, "Lists")
    os.makedirs(lists)
    m3u8 = os.path.join(lists, "mine.m3u8")
    with open(m3u8, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("#EXTM3U\n#EXTINF:1," + local + " \u2014 Live\n../Music Dir/" + local + ".mp3\n"
                "http://example.invalid/stream.mp3\n..\\Music Dir\\gone.mp3\n"
                "../Music Dir/\u65e5\u672c.mp3\n")
    code, out, err = tool("import", wh.winpath(comp), wh.winpath(m3u8))
    checks.equal(code, 1, "import reports what it skipped")
    for part in ("mine.m3u8:4: http://example.invalid/stream.mp3: not a file of this machine",
                 "mine.m3u8:5: " + wh.winpath(os.path.join(music, "gone.mp3")) + ": not found",
                 "mine.m3u8:6: ", "cannot hold this name; skipped"):
        checks.check(part in err, "import names %r: %s" % (part, err))
    # A device is no song: the file port takes disk files only (NUL would read as an empty file,
    # CON would wait for the keyboard).
    code, _, err = tool("info", "NUL")
    checks.check("NUL: not a regular file" in err, "info NUL: " + err)
    entries = read_ini(qsl)
    checks.equal((entries[-1][1]["title"], entries[-1][1]["file"], entries[-1][1]["pln"]),
                 (local + " \u2014 Live", wh.winpath(beyonce), "2"),
                 "the imported entry in the ANSI code page")

    # A song as today's taggers leave it: an ID3v2.4 tag with a UTF-8 title, named in an M3U by
    # a file:// URL whose escapes are UTF-8. Its title is decoded into the ANSI code page, its
    # audio found after the tag; `info` names the file in UTF-8.
    tagged = os.path.join(music, local + " 4.mp3")
    make_mp3(tagged, 2)
    text = b"\x03" + (local + " v4").encode("utf-8")
    frame = b"TIT2" + bytes([0, 0, 0, len(text)]) + b"\0\0" + text
    with open(tagged, "rb") as f:
        audio = f.read()
    with open(tagged, "wb") as f:
        f.write(b"ID3\x04\0\0" + bytes([0, 0, 0, len(frame)]) + frame + audio)
    url = "file:///" + urllib.parse.quote(wh.winpath(tagged).replace("\\", "/"), safe="/:")
    with open(os.path.join(lists, "url.m3u"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(url + "\n")
    other = os.path.join(work, "Other Comp")
    os.makedirs(other)
    code, out, err = tool("import", wh.winpath(other), wh.winpath(os.path.join(lists, "url.m3u")))
    checks.equal((code, err), (0, ""), "import of a file:// URL with UTF-8 escapes")
    entry = read_ini(os.path.join(other, "mp3pl.qsl"))[-1][1]
    checks.equal((entry["title"], entry["file"]), (local + " v4", wh.winpath(tagged)),
                 "the ID3v2.4 title and the URL's file")
    checks.check(entry["time"] in ("2", "3"), "the audio after the ID3v2.4 tag: %r" % entry)
    code, out, err = tool("info", wh.winpath(tagged))
    checks.equal(code, 0, "info: " + err)
    row = json.loads(out.encode(wh.ansi_encoding()).decode("utf-8"))
    checks.equal((row["File"], row["Valid"], row["HasV2Tag"], row["Id3Error"]),
                 (wh.winpath(tagged), True, False, "ID3 version not supported!"),
                 "info: the name in UTF-8, the ID3v2.4 tag passed over")

    # ls only looks: an entry on a drive that is not there and one whose file is gone are both
    # listed, counted and marked; prune erases the gone one alone.
    gone = wh.winpath(os.path.join(music, "gone.mp3"))
    with open(qsl, "ab") as f:
        f.write(b"[far]\r\ntitle=Far\r\npln=7\r\nfile=Q:\\music\\far.mp3\r\nsize=1048576\r\n"
                b"time=60\r\n[gone]\r\ntitle=Gone\r\npln=8\r\nfile=" + gone.encode() +
                b"\r\nsize=1\r\ntime=1\r\n")
    before = open(qsl, "rb").read()
    code, out, err = tool("ls", wh.winpath(comp))
    checks.equal(code, 0, "ls: " + err)
    lines = out.splitlines()
    checks.equal([l.split("\t")[:2] for l in lines[:-2]],
                 [["1", "Title A"], ["2", "b c"], ["3", local + " \u2014 Live"], ["4", "Far"],
                  ["5", "Gone"]], "the rows, by position")
    checks.equal([l.split("\t")[3:] for l in lines[:-2]],
                 [[], [], [], ["unavailable: Q:\\music\\far.mp3: its folder cannot be found"],
                  ["gone: " + gone + ": not found"]], "the marks")
    size = sum(os.path.getsize(p) for p in (a, b, beyonce)) + 1048576 + 1
    checks.equal(lines[-2:], ["Tracks: 5", "Length/Size: " + totals(sum(times) + 1 + 60 + 1, size)],
                 "the totals")
    checks.check("1 entry is gone and kept" in err, "the gone entry is named: " + err)
    checks.equal(open(qsl, "rb").read(), before, "ls erased nothing")

    code, out, err = tool("prune", wh.winpath(comp), "--dry-run")
    checks.equal((code, out.splitlines()[-1:]), (0, ["would erase 1 entry (--dry-run)"]),
                 "prune --dry-run: " + out + err)
    checks.equal(open(qsl, "rb").read(), before, "a dry run erases nothing")
    code, out, err = tool("prune", wh.winpath(comp), "--yes")
    checks.equal((code, out.splitlines()), (0, [lines[4], "erased 1 entry"]), "prune: " + err)
    checks.equal([s for s, _ in read_ini(qsl)][-1], "far", "the gone entry is erased, far kept")

    # The music folder renamed away: its entries cannot be looked at, so they stay.
    os.rename(music, music + " away")
    try:
        code, out, err = tool("ls", wh.winpath(comp))
        checks.equal(code, 0, "ls with the folder away: " + err)
        marks = [l.split("\t")[3] for l in out.splitlines()[:3]]
        checks.equal(marks, ["unavailable: %s: its folder cannot be found" % wh.winpath(p)
                             for p in (a, b, beyonce)], "the folder's entries are unavailable")
        code, out, err = tool("prune", wh.winpath(comp), "--yes")
        checks.equal((code, out), (0, "nothing to erase\n"), "prune with the folder away: " + err)
    finally:
        os.rename(music + " away", music)
    checks.equal(len(read_ini(qsl)), 5, "every entry is still there")

    code, out, err = tool("ls", "--json", wh.winpath(comp))
    checks.equal(code, 0, "ls --json: " + err)
    rows = [json.loads(l) for l in out.encode(wh.ansi_encoding()).decode("utf-8").splitlines()]
    checks.equal([(r["number"], r["title"], r["file"], r["state"]) for r in rows][2:],
                 [(3, local + " \u2014 Live", wh.winpath(beyonce), "present"),
                  (8, "Far", "Q:\\music\\far.mp3", "unavailable")], "the JSON rows in UTF-8")

    code, out, err = tool("rm", wh.winpath(comp), "4")
    checks.equal(code, 0, "rm by position: " + err)
    checks.check("Tracks: 3" in out, "rm lists what is left: " + out)
    code, _, err = tool("rm", wh.winpath(comp), "far")
    checks.equal(code, 1, "rm of an entry that is not there")

    code, out, err = tool("copy", wh.winpath(qsl), "--m3u", "--number", "--verify",
                          "--check-space")
    checks.equal(code, 0, "copy: " + out + err)
    names = sorted(os.listdir(comp))
    checks.equal(names, sorted(["01 - a.mp3", "02 - b c.mp3", "03 - " + local + ".mp3",
                                "mp3pl.m3u8", "mp3pl.qsl", "mp3pl.qsl.lock"]),
                 "the numbered copies")
    for src, name in ((a, "01 - a.mp3"), (beyonce, "03 - " + local + ".mp3")):
        with open(src, "rb") as f1, open(os.path.join(comp, name), "rb") as f2:
            checks.check(f1.read() == f2.read(), name + " is byte for byte its source")
    with open(os.path.join(comp, "mp3pl.m3u8"), "rb") as f:
        m3u = f.read().decode("utf-8").split("\r\n")
    checks.equal(m3u[0], "#EXTM3U", "M3U8 header")
    checks.equal(m3u[5:7], ["#EXTINF:1," + local + " \u2014 Live", "03 - " + local + ".mp3"],
                 "the M3U8 entry in UTF-8")
    checks.equal(int(os.path.getmtime(os.path.join(comp, "01 - a.mp3"))), int(os.path.getmtime(a)),
                 "the copy keeps its source's modification time")
    # Again, with the folder named: every copy is there already, nothing is copied twice.
    code, out, err = tool("copy", wh.winpath(comp), "--number", "--skip-identical")
    checks.equal(code, 0, "copy --skip-identical: " + out + err)
    checks.check("0 of 3 copied (0 B), 0 not copied, 3 already there" in out,
                 "copy --skip-identical: " + out)
    checks.equal(sorted(os.listdir(comp)), names, "nothing copied twice")


@e2e.case(e2e.I686_ONLY)
def smoke(work):
    music = os.path.join(work, "music")
    comp = os.path.join(work, "comp")
    a = os.path.join(music, "a.mp3")
    make_mp3(a, 1, title="Smoke")
    native = subprocess.run([os.environ["BRSM_CLI"], "--version"], capture_output=True, text=True)
    checks.check(native.stdout.startswith("brasmolt "), "native --version: " + native.stdout)
    code, out, err = tool("--version")
    checks.equal((code, out), (0, native.stdout), "--version, the same release: " + err)
    checks.equal(tool("new", wh.winpath(comp))[0], 0, "new")
    code, out, err = tool("add", wh.winpath(comp), wh.winpath(a))
    checks.equal((code, out.strip()), (0, "added 1\tSmoke"), "add: " + err)
    code, out, err = tool("ls", wh.winpath(comp))
    checks.equal(out.splitlines()[-2], "Tracks: 1", "ls: " + err)
    code, out, err = tool("copy", wh.winpath(os.path.join(comp, "mp3pl.qsl")), "--verify")
    checks.equal(code, 0, "copy: " + out + err)
    checks.check(os.path.exists(os.path.join(comp, "a.mp3")), "the copy is there")


def listed_files(playlist):
    return [keys.get("file") for _, keys in read_ini(playlist)[1:]]


def add_at_once(comp, songs, tools):
    """Starts every `add` of (tool, song) at once; their exit codes, and the longest run in
    seconds."""
    started = time.monotonic()
    procs = []
    for make, song in zip(tools, songs):
        procs.append(make(comp, song))
    codes, longest = [], 0.0
    for p in procs:
        codes.append(wh.finish(p, timeout=TIMEOUT))
        longest = max(longest, time.monotonic() - started)
    return codes, longest


def windows_add(comp, song):
    return wh.start(wh.binary(TOOL), "add", wh.winpath(comp), wh.winpath(song),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def linux_add(comp, song):
    return subprocess.Popen([os.environ["BRSM_CLI"], "add", comp, song],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def random_songs(folder, n):
    os.makedirs(folder)
    out = []
    for i in range(n):
        out.append(os.path.join(folder, "s%02d.mp3" % i))
        with open(out[-1], "wb") as f:
            f.write(os.urandom(2000))
    return out


def rounds_at_once(work, tools, what):
    """Three rounds of twenty `add` at once on a new list, each by its tool: every entry kept,
    every exit 0. The Windows tool names a song by its Windows path, the Linux tool by its own."""
    songs = random_songs(os.path.join(work, "music"), 20)
    comp = os.path.join(work, "comp")
    wanted = sorted(wh.winpath(s) if make is windows_add else s for make, s in zip(tools, songs))
    for rnd in range(1, 4):
        shutil.rmtree(comp, ignore_errors=True)
        checks.equal(tool("new", wh.winpath(comp))[0], 0, "new")
        codes, longest = add_at_once(comp, songs, tools)
        kept = listed_files(os.path.join(comp, "mp3pl.qsl"))
        print("round %d: %d of 20 kept (%s), exits %s, all ended after %.1f s"
              % (rnd, len(set(kept) & set(wanted)), what, sorted(set(codes)), longest))
        checks.equal(sorted(kept), wanted, "round %d keeps every entry once" % rnd)
        checks.equal(set(codes), {0}, "round %d: every add exits 0" % rnd)


@e2e.case()
def at_once(work):
    rounds_at_once(work, [windows_add] * 20, "20 Windows tools")


@e2e.case(e2e.X86_64_ONLY)
def with_linux(work):
    rounds_at_once(work, [windows_add, linux_add] * 10, "10 Windows, 10 Linux tools")


# The plug-in's main window and the copy window, as the plug-in's own tests read them.
CAPTION = "brasmolt v2.0 - Play List"
XPB3, LV1, SB1 = 113, 103, 120
PREFIX = "brasmolt - Copy Engine ("


def items(cid):
    done = wh.uidriver("items", "--caption", CAPTION, "--id", cid, timeout=TIMEOUT)
    if done.returncode != 0:
        raise AssertionError("uidriver items: %s" % done.stderr)
    return [[wh.unescape(f) for f in line.split("\t")] for line in done.stdout.splitlines()]


@e2e.case(e2e.X86_64_ONLY)
def round_trip(work):
    music = os.path.join(work, "Music Dir")
    comp = os.path.join(work, "My Comp")
    a, b = os.path.join(music, "a.mp3"), os.path.join(music, "b c.mp3")
    make_mp3(a, 2, title="Title A")
    make_mp3(b, 3)
    checks.equal(tool("new", wh.winpath(comp))[0], 0, "new")
    code, out, err = tool("add", wh.winpath(comp), wh.winpath(a), wh.winpath(b))
    checks.equal(code, 0, "add: " + err)
    entries = read_ini(os.path.join(comp, "mp3pl.qsl"))[1:]
    seconds = sum(int(k["time"]) for _, k in entries)
    size = sum(int(k["size"]) for _, k in entries)

    # The plug-in opens the folder with New PlayList and lists what the tool wrote.
    host_list = os.path.join(work, "host.txt")
    wh.write_playlist(host_list, [(wh.winpath(a), "Song A")], current=0)
    proc, lines = wh.start_host(wh.binary("win32/vis_brsm.dll"), host_list, "--max-seconds", "300")
    try:
        lines.wait_line("init 0", timeout=TIMEOUT + wh.WINE_START_SECONDS)
        wh.wait_until(lambda: any(c["id"] == XPB3 and c.get("enabled") == 1 for c in
                                  wh.window_info(CAPTION, timeout=TIMEOUT)["children"]),
                      timeout=TIMEOUT, interval=0.2, what="New PlayList enabled")
        checks.equal(wh.click(CAPTION, button="&New PlayList", timeout=TIMEOUT), 0, "New PlayList")
        done = wh.uidriver("browse", "--path", wh.winpath(comp), timeout=TIMEOUT)
        checks.equal(done.returncode, 0, "browse: " + done.stderr)
        wh.wait_until(lambda: len(items(LV1)) == 2, timeout=TIMEOUT, interval=0.2,
                      what="two rows in the plug-in's list")
        checks.equal([r[:2] for r in items(LV1)], [["1", "Title A"], ["2", "b c"]],
                     "the plug-in's rows")
        panels = [r[0].lstrip("\t") if r else "" for r in items(SB1)]
        checks.equal(panels[1], "2", "the plug-in's track count")
        checks.equal(panels[3], totals(seconds, size), "the plug-in's totals")
        wh.wait_window(CAPTION, close=True, timeout=TIMEOUT)
        lines.wait_line("quit", timeout=TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
    checks.equal(len(read_ini(os.path.join(comp, "mp3pl.qsl"))), 3, "the plug-in kept both entries")

    # The copy manager copies it.
    launcher_dir = os.path.join(work, "Launcher")
    os.makedirs(launcher_dir)
    exe = os.path.join(launcher_dir, "brasmoltv20.exe")
    shutil.copy(wh.binary("win32/brasmoltv20.exe"), exe)
    proc = wh.start(exe, "copymgr", wh.winpath(os.path.join(comp, "mp3pl.qsl")))
    try:
        copies = [os.path.join(comp, os.path.basename(src)) for src in (a, b)]
        wh.wait_until(lambda: all(os.path.exists(c) and os.path.getsize(c) == os.path.getsize(s)
                                  for c, s in zip(copies, (a, b))),
                      timeout=TIMEOUT, interval=0.2, what="both copies")
        wh.wait_until(lambda: [(image, text) for image, _, text in
                               wh.list_rows(PREFIX, prefix=True, timeout=TIMEOUT)[2]] ==
                      [(1, "Title A"), (1, "b c")], timeout=TIMEOUT, interval=0.5,
                      what="two rows with the success picture")
        for src in (a, b):
            copy = os.path.join(comp, os.path.basename(src))
            with open(src, "rb") as f1, open(copy, "rb") as f2:
                checks.check(f1.read() == f2.read(), copy + " is byte for byte its source")
        wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy", "--close",
                    timeout=TIMEOUT)
        checks.equal(wh.finish(proc, timeout=TIMEOUT), 0, "the copy manager's exit code")
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()




def on_console(*args):
    """Runs the Windows tool with a terminal for its standard streams, as a user does; what the
    terminal got, as UTF-8 text (the locale's) with its line ends made LF."""
    master, slave = pty.openpty()
    proc = subprocess.Popen([wh.wine(), wh.binary(TOOL), *args], env=wh.wine_env(),
                            stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    data = b""
    try:
        proc.wait(timeout=wh.deadline(TIMEOUT) + wh.WINE_START_SECONDS)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.set_blocking(master, False)
        try:
            while True:
                chunk = os.read(master, 65536)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        os.close(master)
    return proc.returncode, data.decode("utf-8", "replace").replace("\r\n", "\n")


@e2e.case()
def wide(work):
    music, comp = os.path.join(work, "music"), os.path.join(work, "comp")
    japanese = os.path.join(music, "\u66f2\u540d.mp3")  # in no 8-bit code page
    local = os.path.join(music, local_name() + ".mp3")
    make_mp3(japanese, 1)
    make_mp3(local, 1)
    code, _, err = tool("new", wh.winpath(comp))
    checks.equal(code, 0, "new: " + err)
    code, out, err = tool("add", wh.winpath(comp), wh.winpath(japanese), wh.winpath(local))
    checks.equal(code, 0, "add of a Japanese name: " + out + err)
    entries = [k for _, k in read_ini(os.path.join(comp, "mp3pl.qsl"))[1:]]
    short = entries[0]["file"]
    checks.check(re.fullmatch(r"[\x20-\x7e]+", short) is not None and "?" not in short and
                 short.lower().endswith(".mp3"), "the short path is stored: %r" % short)
    checks.equal(int(entries[0]["size"]), os.path.getsize(japanese), "its file opened")
    checks.equal(entries[1]["file"], wh.winpath(local), "a name that fits is stored whole")

    code, redirected, err = tool("ls", wh.winpath(comp))
    checks.equal(code, 0, "ls: " + err)
    checks.check(local_name() in redirected, "redirected, in the ANSI code page: " + redirected)
    code, shown = on_console("ls", wh.winpath(comp))
    checks.equal(code, 0, "ls on a console: " + shown)
    # Wine draws its console with escape sequences (a blank is a move of the cursor).
    letters = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown)
    checks.check(local_name() in letters and "Tracks:" in letters,
                 "the console shows the title right: %r" % letters)


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory(prefix="brsm_term_") as work:
        run(work)
    checks.exit()
