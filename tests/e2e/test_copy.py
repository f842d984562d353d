#!/usr/bin/env python3
"""End-to-end checks of the copy manager: the real launcher runs `copymgr` on a play list under
Wine, and the copy window is driven as a user would.

  test_copy.py CASE      (the build comes from BRSM_ARCH, see e2e.cmake)

  run_and_rerun    rows and pictures, 100 percent, the details of a row; a second run into the
                   same folder changes every name and says so once
  command_line     the command line as the shell builds it, with blanks in both paths: a missing
                   play list is reported with its path unchanged, exit 0, the library stays
  close_during_copy  a close request during a large copy: the partial copy is gone, the window
                   hides, the report shows (and, meanwhile, the details of the stopped row: empty
                   texts), the launcher ends and deletes the library
  long_names       a target path of 259 characters is copied; files named like temporary
                   copies that no run's record names stay, whatever their age
  leftovers        a run killed during a copy leaves its partial copy and its record; a later run
                   in the folder removes both, but not those of a run still at work there
  held_folder      while a run copies, no other program may rename its target folder
  error_report     a library whose copy manager meets an error nobody handles: the
                   "Application Error" box names it, exit code 1, the library file stays
  countdown        "Self Close after 59" a second after the run; after 60 seconds the window
                   goes, the launcher ends and deletes the library
  screenshot       (by hand) saves docs/copy_window.png: one failed and two copied rows
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

LAUNCHER = "win32/brasmoltv20.exe"
ENGINE = "brasmolt[engine]"
PREFIX = "brasmolt - Copy Engine ("
TEMPORARY = re.compile(r"~(brsm)?[0-9a-f]*$")  # a copy's temporary file, long or short form
NOT_COPIED = ("%d file(s) are not copied!\r\nCause's of the problem:\r\n1.The file is not found;"
              "\r\n2.Stream Copy Error;\r\n3.NOT Enough Memory;\r\n4.Progress Stoped by user;")
checks = wh.Checks()


def drive_c(*parts):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *parts)


def launcher_in(folder):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "brasmoltv20.exe")
    shutil.copy(wh.binary(LAUNCHER), path)
    return path


def write_list(path, entries):
    """A play list: the header, then one section per (windows path, title)."""
    lines = ["[Main]", "TimeCreation=21:07:35", "DateCreation=15.12.2026"]
    for n, (file, title) in enumerate(entries):
        lines += ["[21:07:%02d%d]" % (n, n), "title=" + title, "pln=%d" % n, "file=" + file,
                  "size=1", "time=1"]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode(wh.ansi_encoding()))


def songs(folder, n):
    os.makedirs(folder, exist_ok=True)
    out = []
    for k in range(1, n + 1):
        path = os.path.join(folder, "song %d.mp3" % k)
        with open(path, "wb") as f:
            f.write(os.urandom(70000 * k))
        out.append(path)
    return out


def temporaries(folder):
    return [n for n in os.listdir(folder) if TEMPORARY.match(n)]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def details_box(timeout=10):
    """The details box of a row (its caption is the copy window's caption of that moment),
    read and closed with OK."""
    done = wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", wh.BOX_CLASS,
                       "--text-contains", "Copied File:", "--press", "ok", timeout=timeout)
    if done.returncode != 0 or not done.stdout:
        raise AssertionError("no details box: %s%s" % (done.stdout, done.stderr))
    return wh.Seen(done.stdout.splitlines()[0])


@e2e.case()
def run_and_rerun(work, screenshot=None):
    music = os.path.join(work, "Music Dir")
    comp = os.path.join(work, "My Comp")
    os.makedirs(comp)
    first, _, third = songs(music, 3)
    os.remove(os.path.join(music, "song 2.mp3"))
    entries = [(wh.winpath(first), "First Song"), (wh.winpath(os.path.join(music, "song 2.mp3")),
                                                   "Gone Song"), (wh.winpath(third), "Third Song")]
    playlist = os.path.join(comp, "mp3pl.qsl")
    write_list(playlist, entries)
    exe = launcher_in(os.path.join(work, "Launcher Dir"))
    library = os.path.join(work, "Launcher Dir", "vis_brsm.dll")

    for run in (1, 2):
        proc = wh.start(exe, "copymgr", wh.winpath(playlist))
        if run == 2:
            box = wh.wait_box(PREFIX + "100%)", press="ok", contains="Dublicated", timeout=60)
            checks.equal(box.text, "Dublicated file names!\r\nAdded extra symbols!",
                         "the changed-names box")
        box = wh.wait_window(PREFIX + "100%)", cls=wh.BOX_CLASS, press="ok", timeout=60)
        checks.equal(box.text, NOT_COPIED % 1, "the report of run %d" % run)
        checks.equal(proc.poll(), None, "the launcher still runs after the report")
        count, enabled, rows = wh.list_rows(PREFIX, prefix=True)
        checks.equal([(image, text) for image, _, text in rows],
                     [(1, "First Song"), (0, "Gone Song"), (1, "Third Song")],
                     "rows of run %d" % run)
        checks.equal(enabled, 1, "the list is enabled after the run")
        names = sorted(os.listdir(comp))
        if run == 1:
            checks.equal(names, ["mp3pl.qsl", "song 1.mp3", "song 3.mp3"], "the copies")
            target = wh.winpath(os.path.join(comp, "song 1.mp3"))
        else:
            changed = [n for n in names if n.startswith("song 1(")]
            checks.equal(len(names), 5, "two more copies: %r" % names)
            checks.check(len(changed) == 1 and changed[0].endswith(").mp3"),
                         "a changed name for song 1: %r" % names)
            target = wh.winpath(os.path.join(comp, changed[0] if changed else "?"))
            if changed:
                checks.equal(read_bytes(os.path.join(comp, changed[0])), read_bytes(first),
                             "the second copy is byte for byte the source")
        checks.equal(read_bytes(os.path.join(comp, "song 1.mp3")), read_bytes(first),
                     "the first copy is byte for byte the source")
        if screenshot and run == 1:
            shot(screenshot)
        checks.equal(wh.double_click_row(PREFIX, 0, prefix=True), 0, "double-click row 1")
        box = details_box()
        checks.equal(box.text.split("\r\n"),
                     ["Title:First Song", "File:" + wh.winpath(first), "Copied File:" + target],
                     "the details of row 1")
        checks.equal(temporaries(comp), [], "no temporary files")
        wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy", "--close")
        checks.equal(wh.finish(proc), 0, "exit code of run %d" % run)
        checks.check(not os.path.exists(library), "the library file is deleted after run %d" % run)


def copy_caption():
    done = wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy")
    return wh.Seen(done.stdout.splitlines()[0]).caption if done.returncode == 0 else None


def shot(path):
    # Once the countdown has stepped on, the window has also painted what the box covered.
    before = copy_caption()
    wh.wait_until(lambda: copy_caption() != before, timeout=wh.deadline(10),
                  what="the next step of the countdown")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    x, y, w, h = wh.window_info(PREFIX, cls="Tfcopy", prefix=True)["rect"]
    xwd = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout
    subprocess.run(["convert", "xwd:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path],
                   input=xwd, check=True)


@e2e.case()
def command_line(work):
    exe = launcher_in(drive_c("Some Dir"))
    os.makedirs(drive_c("My Comp"), exist_ok=True)
    # As the shell runs the registered command: "C:\Some Dir\brasmoltv20.exe" copymgr
    # "C:\My Comp\Mp3PL.qsl" (Wine quotes the parameters that hold blanks).
    proc = wh.start(exe, "copymgr", "C:\\My Comp\\Mp3PL.qsl")
    box = wh.wait_box(ENGINE, press="ok", timeout=60)
    checks.equal(box.text, "C:\\My Comp\\Mp3PL.qsl: File not found!", "the box names the path")
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.check(os.path.exists(drive_c("Some Dir", "vis_brsm.dll")),
                 "the library file stays when the process ends inside InitDLL")
    checks.equal(sorted(os.listdir(drive_c("My Comp"))), [], "nothing copied")


@e2e.case()
def close_during_copy(work):
    music = os.path.join(work, "Music")
    comp = os.path.join(work, "Comp")
    os.makedirs(music)
    os.makedirs(comp)
    big = os.path.join(music, "big.mp3")
    with open(big, "wb") as f:
        f.truncate(6 << 30)  # sparse: read fast, written slowly enough to be caught
    small = songs(music, 1)[0]
    playlist = os.path.join(comp, "mp3pl.qsl")
    write_list(playlist, [(wh.winpath(small), "Small"), (wh.winpath(big), "Big"),
                          (wh.winpath(small), "Never")])
    exe = launcher_in(os.path.join(work, "L"))
    proc = wh.start(exe, "copymgr", wh.winpath(playlist))

    def growing():
        names = temporaries(comp)
        try:
            return len(names) == 1 and os.path.getsize(os.path.join(comp, names[0])) > (8 << 20)
        except FileNotFoundError:  # the small song's copy got its name since the listing
            return False
    wh.wait_until(growing, timeout=wh.deadline(60), what="the large copy to be under way")
    name = temporaries(comp)[0]
    checks.check(len(name) <= len("big.mp3"), "the temporary name %r is no longer than the song's"
                 % name)
    done = wh.uidriver("wait", "--caption", PREFIX + "33%)", "--class", "Tfcopy", "--close",
                       timeout=20)
    checks.equal(done.returncode, 0, "the window hides on a close request")
    wh.wait_box(PREFIX + "33%)", contains="not copied", timeout=30)
    # The stopped row has no sub items: its details are empty texts.
    checks.equal(wh.double_click_row(PREFIX, 1, prefix=True, cls="Tfcopy"), 0,
                 "double-click the stopped row")
    box = details_box()
    checks.equal(box.text, "Title:\r\nFile:\r\nCopied File:", "the details of the stopped row")
    box = wh.wait_box(PREFIX + "33%)", contains="not copied", press="ok", timeout=30)
    checks.equal(box.text, NOT_COPIED % 1, "the report after the stop")
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.equal(sorted(os.listdir(comp)), ["mp3pl.qsl", "song 1.mp3"],
                 "the partial copy is gone, nothing after it was copied")
    checks.check(not os.path.exists(os.path.join(work, "L", "vis_brsm.dll")),
                 "the library file is deleted")


@e2e.case()
def countdown(work):
    comp = os.path.join(work, "Comp")
    os.makedirs(comp)
    song = songs(os.path.join(work, "Music"), 1)[0]
    playlist = os.path.join(comp, "mp3pl.qsl")
    write_list(playlist, [(wh.winpath(song), "One")])
    exe = launcher_in(os.path.join(work, "L"))
    proc = wh.start(exe, "copymgr", wh.winpath(playlist))
    seen = wh.wait_window(PREFIX + "Self Close after 59)", cls="Tfcopy", timeout=60)
    checks.equal(seen.caption, PREFIX + "Self Close after 59)", "the countdown's first step")
    started = time.monotonic()
    wh.wait_window(PREFIX + "Self Close after 1)", cls="Tfcopy", timeout=90)
    checks.check(time.monotonic() - started > 50, "the countdown takes about a minute")
    checks.equal(wh.finish(proc, timeout=wh.deadline(30)), 0, "exit code")
    checks.check(not os.path.exists(os.path.join(work, "L", "vis_brsm.dll")),
                 "the library file is deleted")


@e2e.case(e2e.I686_ONLY)
def long_names(work):
    # C:\<100>\<100>\ is 205 characters; the song's name of 54 makes the target 259 long.
    folder = drive_c("d" * 100, "e" * 100)
    os.makedirs(folder)
    windows_folder = "C:\\" + "d" * 100 + "\\" + "e" * 100 + "\\"
    name = "s" * 50 + ".mp3"
    checks.equal(len(windows_folder + name), 259, "the target's length")
    source = os.path.join(work, "Music", name)
    os.makedirs(os.path.dirname(source))
    with open(source, "wb") as f:
        f.write(os.urandom(200000))
    playlist = os.path.join(folder, "mp3pl.qsl")
    write_list(playlist, [(wh.winpath(source), "Long")])
    # A user's files named like a run's temporary copies, old and young: no run's record names
    # them, so they stay.
    stale, fresh, users = "~brsm0a1b2c3d", "~brsm0a1b2c3e", "~brsm12ab.mp3"
    for n in (stale, fresh, users):
        with open(os.path.join(folder, n), "wb") as f:
            f.write(b"left")
    two_minutes_ago = time.time() - 120
    for n in (stale, users):
        os.utime(os.path.join(folder, n), (two_minutes_ago, two_minutes_ago))
    exe = launcher_in(os.path.join(work, "L"))
    proc = wh.start(exe, "copymgr", windows_folder + "mp3pl.qsl")
    shown = wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy", timeout=60)
    checks.equal(shown.returncode, 0, "the copy window shows")
    wh.wait_until(lambda: [r[0] for r in wh.list_rows(PREFIX, prefix=True, timeout=60,
                                                      cls="Tfcopy")[2]] == [1],
                  timeout=60, interval=0.2, what="the copied row")
    checks.equal(read_bytes(os.path.join(folder, name)), read_bytes(source), "the copy")
    checks.equal(sorted(n for n in os.listdir(folder) if n != "mp3pl.qsl.lock"),
                 sorted(["mp3pl.qsl", name, stale, fresh, users]),
                 "the files named like ours stay")
    wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy", "--close")
    checks.equal(wh.finish(proc), 0, "exit code")


RECORD = re.compile(r"~brsm-[0-9a-f]{8}\.run$")


def sparse_song(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)


def wait_partial(folder, what):
    return wh.wait_until(lambda: [n for n in os.listdir(folder) if TEMPORARY.match(n)],
                         timeout=wh.deadline(60), interval=0.05, what=what)


def tool_copy(playlist):
    return wh.start(wh.binary("cli/brasmolt.exe"), "copy", wh.winpath(playlist),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@e2e.case(e2e.I686_ONLY)
def leftovers(work):
    comp = os.path.join(work, "Comp")
    os.makedirs(comp)
    music = os.path.join(work, "Music")
    for name in ("a.mp3", "b.mp3"):
        sparse_song(os.path.join(music, name), 1 << 30)
    small = songs(os.path.join(work, "Small"), 1)[0]
    for name, song in (("a.qsl", "a.mp3"), ("b.qsl", "b.mp3")):
        write_list(os.path.join(comp, name), [(wh.winpath(os.path.join(music, song)), song)])
    write_list(os.path.join(comp, "c.qsl"), [(wh.winpath(small), "small")])
    # Run B is at work in the folder, held still in the middle of its copy for as long as the
    # test needs it there; run A, which starts meanwhile, is killed during its copy.
    b = tool_copy(os.path.join(comp, "b.qsl"))
    try:
        (partial_b,) = wait_partial(comp, "run B's copy under way")
        b.send_signal(signal.SIGSTOP)
        (record_b,) = [n for n in os.listdir(comp) if RECORD.match(n)]
        a = tool_copy(os.path.join(comp, "a.qsl"))
        wh.wait_until(lambda: len([n for n in os.listdir(comp) if TEMPORARY.match(n)]) == 2,
                      timeout=wh.deadline(60), interval=0.05, what="run A's copy under way")
        a.kill()
        a.wait()
        names = set(os.listdir(comp))
        checks.check(partial_b in names and record_b in names,
                     "run A's start left run B's partial copy and record alone")
        (partial_a,) = [n for n in names if TEMPORARY.match(n) and n != partial_b]
        (record_a,) = [n for n in names if RECORD.match(n) and n != record_b]
        # Run C.
        done = wh.run(wh.binary("cli/brasmolt.exe"), "copy",
                      wh.winpath(os.path.join(comp, "c.qsl")), timeout=120)
        checks.equal(done.returncode, 0, "run C copies: " + done.stdout + done.stderr)
        names = set(os.listdir(comp))
        checks.check(partial_a not in names and record_a not in names,
                     "run A's partial copy and record are gone")
        checks.check(partial_b in names and record_b in names,
                     "run B's partial copy and record stay while it works")
        checks.check("song 1.mp3" in names, "run C's copy")
    finally:
        b.kill()
        b.wait()
    done = wh.run(wh.binary("cli/brasmolt.exe"), "copy", wh.winpath(os.path.join(comp, "c.qsl")),
                  timeout=120)
    names = set(os.listdir(comp))
    checks.check(not [n for n in names if TEMPORARY.match(n) or RECORD.match(n)],
                 "once run B is gone too, the next run removes its leftovers: %r" % sorted(names))


@e2e.case(e2e.I686_ONLY)
def held_folder(work):
    comp = os.path.join(work, "Comp")
    music = os.path.join(work, "Music")
    sparse_song(os.path.join(music, "big.mp3"), 1 << 30)
    os.makedirs(comp)
    playlist = os.path.join(comp, "mp3pl.qsl")
    write_list(playlist, [(wh.winpath(os.path.join(music, "big.mp3")), "Big")])
    exe = launcher_in(os.path.join(work, "L"))
    proc = wh.start(exe, "copymgr", wh.winpath(playlist))
    wait_partial(comp, "the copy under way")
    moved = wh.run(wh.fixture("file_tool.exe"), "move", wh.winpath(comp),
                   wh.winpath(comp + ".moved"), timeout=60)
    checks.check(moved.stdout.strip() in ("error 32", "error 5"),
                 "another program cannot rename the folder during the run: " + moved.stdout)
    wh.wait_until(lambda: "Self Close after" in (copy_caption() or ""), timeout=wh.deadline(120),
                  interval=0.5, what="the end of the run")
    checks.check(os.path.exists(os.path.join(comp, "big.mp3")), "the copy is in the folder")
    moved = wh.run(wh.fixture("file_tool.exe"), "move", wh.winpath(comp),
                   wh.winpath(comp + ".moved"), timeout=60)
    checks.equal(moved.stdout.strip(), "moved", "once the run has ended, the folder is the user's")
    wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy", "--close")
    checks.equal(wh.finish(proc), 0, "exit code")


@e2e.case(e2e.I686_ONLY)
def error_report(work):
    comp = os.path.join(work, "Comp")
    song = songs(os.path.join(work, "Music"), 1)[0]
    os.makedirs(comp)
    playlist = os.path.join(comp, "mp3pl.qsl")
    write_list(playlist, [(wh.winpath(song), "One")])
    folder = os.path.join(work, "L")
    os.makedirs(folder)
    exe = os.path.join(folder, "brasmoltv20.exe")
    shutil.copy(wh.binary("tests/fixtures/launcher/launcher_failcopy.exe"), exe)
    proc = wh.start(exe, "copymgr", wh.winpath(playlist))
    box = wh.wait_box("Application Error", press="ok", timeout=60)
    checks.equal(box.text, "Out of memory: not enough memory for the work in progress",
                 "the report names the kind of error and its message")
    checks.equal(wh.finish(proc), 1, "exit code")
    checks.check(os.path.exists(os.path.join(folder, "vis_brsm.dll")), "the library file stays")
    checks.equal(sorted(os.listdir(comp)), ["mp3pl.qsl"], "nothing copied")
    checks.check(wh.uidriver("wait", "--caption-prefix", PREFIX, "--class", "Tfcopy",
                             timeout=1).returncode != 0, "no copy window is left")


@e2e.case(e2e.MANUAL)
def screenshot(work):
    """Redraws the copy window's picture of the README."""
    run_and_rerun(work, screenshot=os.path.join(os.environ["BRSM_SOURCE_DIR"], "docs",
                                                "copy_window.png"))


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
