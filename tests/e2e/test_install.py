#!/usr/bin/env python3
"""End-to-end checks of /install, /register and the shell's open of a play list under Wine,
driven as a user would: a fake Winamp folder in the prefix (Winamp.exe and Plugins), the folder
browser worked through uidriver, the registry read back with `reg query`.

  test_install.py CASE      (the build and its Wine side come from the environment, see winehelp)

  install_road       cancel, three wrong folders, the right one: copies, boxes, registry
  install_no         a No to each question ends the launcher with exit code 0, nothing more
  plugin_held        the plug-in copy fails while Winamp holds it; Yes after closing Winamp
  shell_open         opening a .qsl file runs the registered launcher's copy manager on it
  register_twice     /register again changes nothing else under .qsl and qslfile
  register_fails     a registry that refuses a key: "Application Error", exit code 1
  two_launchers      a second launcher leaves the library that the first has loaded alone and
                     runs on a library of its own in the temporary folder
  install_directory  InstallDirectory: the chosen text stays put, a cancel gives "" (not null)
  readonly_open      the Windows folder read-only, as a standard user meets it: a play list
                     opened runs the installed launcher on a library in the temporary folder,
                     which copies the songs, ends with 0 and leaves no library behind
  readonly_twice     two play lists opened within the first one's countdown both copy

On x86_64 too: the whole /install road, the shell's open and two launchers at once.
"""

import filecmp
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

CAPTION = "brasmolt v2.0 Control Engine"
LAUNCHER = "win32/brasmoltv20.exe"
LIBRARY = "win32/vis_brsm.dll"
TITLE = "Select Winamp Directory:"
BROWSE_SECONDS = 60  # the browser fills its tree from the prefix's folders: slow when loaded

NOT_EXISTS = "Directory NOT Exists!\r\nTry again? OR exit Install"
NO_EXE = "Winamp executable not found in this directory\r\nChange Directory? OR exit Install"
NO_PLUGINS = "Winamp Plugins Directory not found in this Folder\r\nChange Directory? OR exit Install"
PLUGIN_RETRY = "Unable to Install vis_brsm.dll!\r\nPlease close Winamp!\r\nTry again? OR exit Install"
LAUNCHER_RETRY = ("Unable to Install brasmolt v2.0 Engine!\r\nPlease close all opened brasmolt "
                  "v2.0 Engine's\r\nTry again? OR exit Install")
PLUGIN_DONE = "Installing vis_brsm.dll - SUCCESSFUL!"
LAUNCHER_DONE = "Installing brasmolt v2.0 Engine - SUCCESSFUL!"
REGISTERED = "Extension .qsl registered!\r\nAll Install Procedures are ready!\r\nHave fun!"
COPY_PREFIX = "brasmolt - Copy Engine ("
COUNTDOWN = COPY_PREFIX + "Self Close after "

checks = wh.Checks()


# Set-up ---------------------------------------------------------------------------------------

def fresh_state():
    """No file type registered and no launcher in the Windows folder from an earlier case."""
    wh.reg_delete("HKCR\\.qsl")
    wh.reg_delete("HKCR\\qslfile")
    for name in os.listdir(wh.windows_dir()):
        if name.lower() in ("brasmoltv20.exe", "vis_brsm.dll"):
            os.remove(os.path.join(wh.windows_dir(), name))


def launcher_in(parts, source=LAUNCHER, name="BrasMoltV20.exe"):
    """A copy of a launcher below drive C: (parts: folder names); (Linux path, Windows path)."""
    folder, win_folder = wh.c_path(*parts)
    os.makedirs(folder, exist_ok=True)
    shutil.copy(wh.binary(source), os.path.join(folder, name))
    return os.path.join(folder, name), win_folder + "\\" + name


def winamp_folder(name, exe="file", plugins=True):
    """A fake Winamp folder below C:\\Program Files: Winamp.exe as a file, a folder or missing,
    with or without Plugins. Returns (Linux path, Windows path)."""
    folder, win = wh.c_path("Program Files", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if exe == "file":
        with open(os.path.join(folder, "Winamp.exe"), "wb") as f:
            f.write(b"MZ not really Winamp")
    elif exe == "folder":
        os.makedirs(os.path.join(folder, "Winamp.exe"))
    if plugins:
        os.makedirs(os.path.join(folder, "Plugins"))
    return folder, win


def expect_box(text, press, what):
    box = wh.wait_box(CAPTION, press=press, contains=text.split("\r")[0], timeout=60)
    checks.equal(box.text, text, what)
    return box


def expect_no_window(seconds, what):
    """Checks that neither a launcher box nor a folder browser shows up for a while."""
    checks.check(wh.wait_window(CAPTION, timeout=seconds, missing_ok=True) is None, what)
    done = wh.uidriver("browse", "--cancel", timeout=1)
    checks.check(done.returncode == 1, what + " (no folder browser)")


def choose(folder_win, what):
    seen = wh.browse(folder_win, title=TITLE, timeout=BROWSE_SECONDS)
    checks.check(TITLE in seen.text.split(" | "), "%s: the browser's title (%r)" % (what, seen.text))


def finish_registering():
    """The launcher started in the Windows folder shows its box and removes its library."""
    expect_box(REGISTERED, "ok", "the installed launcher registers the file type")
    library = os.path.join(wh.windows_dir(), "vis_brsm.dll")
    wh.wait_until(lambda: not os.path.exists(library), timeout=60,
                  what="the installed launcher to delete its library")


def temp_libraries():
    """The launchers' libraries in the temporary folder (names as "vb00012c.dll")."""
    return sorted(n for n in os.listdir(wh.temp_dir())
                  if n.lower().startswith("vb") and n.lower().endswith(".dll"))


def compilation(name, songs):
    """A compilation play list below C:\\Lists\\NAME listing that many new songs from a folder
    beside it; (Windows path of the play list, Linux folder of the play list, [Linux songs])."""
    folder, win = wh.c_path("Lists", name)
    music, music_win = wh.c_path("Lists", name + " Music")
    for path in (folder, music):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    lines = ["[Main]", "TimeCreation=21:07:35", "DateCreation=15.12.2026"]
    paths = []
    for n in range(songs):
        song = "song %d.mp3" % (n + 1)
        with open(os.path.join(music, song), "wb") as f:
            f.write(os.urandom(50000 * (n + 1)))
        paths.append(os.path.join(music, song))
        lines += ["[21:07:%02d%d]" % (n, n), "title=Song %d" % (n + 1), "pln=%d" % n,
                  "file=%s\\%s" % (music_win, song), "size=1", "time=1"]
    with open(os.path.join(folder, "mp3pl.qsl"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode(wh.ansi_encoding()))
    return win + "\\mp3pl.qsl", folder, paths


def check_copied(folder, songs, what):
    for song in songs:
        copy = os.path.join(folder, os.path.basename(song))
        checks.check(os.path.exists(copy) and filecmp.cmp(copy, song, shallow=False),
                     "%s: %s copied" % (what, os.path.basename(song)))


def install_engine():
    """The launcher installed in the Windows folder and .qsl registered to it, as /install leaves
    them (an administrator's run, before the folder is made read-only)."""
    shutil.copy(wh.binary(LAUNCHER), os.path.join(wh.windows_dir(), "brasmoltv20.exe"))
    proc = wh.start(os.path.join(wh.windows_dir(), "brasmoltv20.exe"), "/register")
    expect_box(REGISTERED, "ok", "registered")
    checks.equal(wh.finish(proc), 0, "exit code of /register")


def copy_windows():
    """The captions of the copy windows on screen."""
    done = wh.uidriver("list", timeout=10)
    return [wh.unescape(fields[2]) for fields in
            (line.split("\t") for line in done.stdout.splitlines())
            if len(fields) > 2 and fields[1] == "Tfcopy"]


def wait_countdown(what, timeout=60):
    """Waits for a copy window that counts down, its copy run over."""
    done = wh.uidriver("wait", "--caption-prefix", COUNTDOWN, "--class", "Tfcopy",
                       timeout=timeout)
    checks.equal(done.returncode, 0, what + ": a copy window counts down")


def close_copy_window(what):
    done = wh.uidriver("wait", "--caption-prefix", COUNTDOWN, "--class", "Tfcopy", "--close",
                       timeout=30)
    checks.equal(done.returncode, 0, what + ": a copy window counting down is closed")


def check_no_library_left(what):
    checks.equal(temp_libraries(), [], what + ": no library left in the temporary folder")
    checks.equal([n for n in os.listdir(wh.windows_dir()) if n.lower() == "vis_brsm.dll"], [],
                 what + ": no library in the Windows folder")


SIX_ROWS = {
    "HKEY_CLASSES_ROOT\\.qsl": "qslfile",
    "HKEY_CLASSES_ROOT\\qslfile": "brasmolt v2.0 Play List",
    "HKEY_CLASSES_ROOT\\qslfile\\DefaultIcon": "%s,0",
    "HKEY_CLASSES_ROOT\\qslfile\\Shell": "Open",
    "HKEY_CLASSES_ROOT\\qslfile\\Shell\\open": "brasmolt(Make Compilation)",
    "HKEY_CLASSES_ROOT\\qslfile\\Shell\\open\\command": '"%s" copymgr "%%1"',
}


def registry_dump():
    dump = wh.reg_query("HKCR\\.qsl")
    dump.update(wh.reg_query("HKCR\\qslfile"))
    return dump


def check_six_rows(dump, launcher_lower):
    for key, value in SIX_ROWS.items():
        want = value % launcher_lower if "%s" in value else value.replace("%%", "%")
        checks.equal(dump.get(key, {}).get(""), ("REG_SZ", want), key)


# Cases ----------------------------------------------------------------------------------------

@e2e.case()
def install_road(work):
    fresh_state()
    empty, empty_win = winamp_folder("Winamp Empty", exe=None, plugins=True)
    _, exe_dir_win = winamp_folder("Winamp Odd", exe="folder")
    _, no_plugins_win = winamp_folder("Winamp Bare", plugins=False)
    winamp, winamp_win = winamp_folder("Winamp")
    with open(os.path.join(winamp, "Plugins", "vis_brsm.dll"), "wb") as f:
        f.write(b"an older plug-in")
    exe, _ = launcher_in(["Setup Files"])
    proc = wh.start(exe, "/install")

    wh.browse(cancel=True, title=TITLE, timeout=BROWSE_SECONDS)
    expect_box(NOT_EXISTS, "yes", "cancelled browser")
    for folder, question, what in ((empty_win, NO_EXE, "folder without Winamp.exe"),
                                   (exe_dir_win, NO_EXE, "Winamp.exe that is a folder"),
                                   (no_plugins_win, NO_PLUGINS, "folder without Plugins")):
        choose(folder, what)
        expect_box(question, "yes", what)
    checks.check(not os.path.exists(os.path.join(empty, "Plugins", "vis_brsm.dll")),
                 "nothing is copied into a folder that failed a check")
    choose(winamp_win, "the Winamp folder")
    expect_box(PLUGIN_DONE, "ok", "first information box")
    expect_box(LAUNCHER_DONE, "ok", "second information box")
    checks.equal(wh.finish(proc), 0, "exit code of the installing launcher")
    finish_registering()

    checks.check(filecmp.cmp(os.path.join(winamp, "Plugins", "vis_brsm.dll"),
                             wh.binary(LIBRARY), shallow=False),
                 "the plug-in in Plugins is the library, the older one replaced")
    installed = os.path.join(wh.windows_dir(), "brasmoltv20.exe")
    checks.check(os.path.exists(installed) and filecmp.cmp(installed, exe, shallow=False),
                 "the launcher copied into the Windows folder under its lower-cased name")
    checks.equal(os.listdir(os.path.dirname(exe)), ["BrasMoltV20.exe"],
                 "the installing launcher removed its library")
    check_six_rows(registry_dump(), "c:\\windows\\brasmoltv20.exe")


@e2e.case(e2e.I686_ONLY)
def install_no(work):
    """Each question answered No: exit code 0, no further box, the library file stays."""
    fresh_state()
    _, empty_win = winamp_folder("Winamp Empty", exe=None)
    _, no_plugins_win = winamp_folder("Winamp Bare", plugins=False)
    winamp, winamp_win = winamp_folder("Winamp")
    held_plugin = os.path.join(winamp, "Plugins", "vis_brsm.dll")
    shutil.copy(wh.fixture("launcher/vis_recordinit.dll"), held_plugin)
    exe, _ = launcher_in(["Setup Files"])
    installed, _ = launcher_in(["windows"])  # an engine installed before
    cases = [
        ("cancelled browser", lambda: wh.browse(cancel=True, title=TITLE, timeout=BROWSE_SECONDS),
         NOT_EXISTS),
        ("no Winamp.exe", lambda: choose(empty_win, "no Winamp.exe"), NO_EXE),
        ("no Plugins", lambda: choose(no_plugins_win, "no Plugins"), NO_PLUGINS),
        ("plug-in held by Winamp", lambda: choose(winamp_win, "plug-in held"), PLUGIN_RETRY),
        ("engine running", lambda: choose(winamp_win, "engine running"), LAUNCHER_RETRY),
    ]
    holder = wh.start(wh.fixture("hold_library.exe"), wh.winpath(held_plugin),
                      stdin=subprocess.PIPE)
    lines = wh.LineFollower(holder.stdout)
    lines.wait_line("loaded", timeout=60)
    engine = None
    try:
        for what, act, question in cases:
            if what == "engine running":
                holder.stdin.close()
                lines.wait_line("released", timeout=30)
                # A running engine with its "Invalid StartUp Parameters!" box up.
                engine = wh.start(installed)
                wh.wait_box(CAPTION, contains="Invalid StartUp", timeout=60)
            proc = wh.start(exe, "/install")
            act()
            if what == "engine running":
                expect_box(PLUGIN_DONE, "ok", what + ": plug-in installed first")
            expect_box(question, "no", what)
            checks.equal(wh.finish(proc), 0, what + ": exit code")
            if engine is not None:
                wh.wait_box(CAPTION, contains="Invalid StartUp", press="ok", timeout=30)
                wh.finish(engine)
                engine = None
            expect_no_window(2, what + ": nothing follows the No")
            checks.check(os.path.exists(os.path.join(os.path.dirname(exe), "vis_brsm.dll")),
                         what + ": the library file stays")
    finally:
        if holder.poll() is None:
            holder.stdin.close()
            wh.finish(holder)
        if engine is not None:
            wh.wait_box(CAPTION, contains="Invalid StartUp", press="ok", timeout=30)
            wh.finish(engine)
    checks.check(filecmp.cmp(held_plugin, wh.binary(LIBRARY), shallow=False),
                 "the plug-in copied before the No stays installed")
    checks.equal(registry_dump(), {}, "no file type registered")


@e2e.case(e2e.I686_ONLY)
def plugin_held(work):
    fresh_state()
    winamp, winamp_win = winamp_folder("Winamp")
    plugin = os.path.join(winamp, "Plugins", "vis_brsm.dll")
    shutil.copy(wh.fixture("launcher/vis_recordinit.dll"), plugin)
    holder = wh.start(wh.fixture("hold_library.exe"), wh.winpath(plugin), stdin=subprocess.PIPE)
    lines = wh.LineFollower(holder.stdout)
    lines.wait_line("loaded", timeout=60)
    exe, _ = launcher_in(["Setup Files"])
    proc = wh.start(exe, "/install")
    choose(winamp_win, "the Winamp folder")
    expect_box(PLUGIN_RETRY, "yes", "the copy fails while Winamp holds the plug-in")
    expect_box(PLUGIN_RETRY, None, "and again after a Yes with Winamp still running")
    checks.check(filecmp.cmp(plugin, wh.fixture("launcher/vis_recordinit.dll"), shallow=False),
                 "the held plug-in is untouched")
    holder.stdin.close()  # the user closes Winamp
    lines.wait_line("released", timeout=30)
    checks.equal(wh.finish(holder), 0, "holder exit code")
    expect_box(PLUGIN_RETRY, "yes", "Yes once Winamp is closed")
    # The same folder is used again: no browser, straight to the success.
    expect_box(PLUGIN_DONE, "ok", "the plug-in is installed without a new folder choice")
    expect_box(LAUNCHER_DONE, "ok", "then the launcher")
    checks.equal(wh.finish(proc), 0, "exit code")
    finish_registering()
    checks.check(filecmp.cmp(plugin, wh.binary(LIBRARY), shallow=False), "the plug-in replaced")


@e2e.case()
def shell_open(work):
    fresh_state()
    exe, exe_win = launcher_in(["Program Files", "Brasmolt Fixture"],
                               "tests/fixtures/launcher/launcher_recordinit.exe")
    proc = wh.start(exe, "/register")
    expect_box(REGISTERED, "ok", "registered")
    checks.equal(wh.finish(proc), 0, "exit code of /register")
    check_six_rows(registry_dump(), exe_win.lower())

    lists, lists_win = wh.c_path("My Lists", "Party Mix")
    os.makedirs(lists, exist_ok=True)
    playlist = os.path.join(lists, "Best Of 2003.qsl")
    with open(playlist, "w") as f:
        f.write("")
    done = wh.run(wh.fixture("shell_open.exe"), lists_win + "\\Best Of 2003.qsl", timeout=60)
    checks.equal(done.returncode, 0, "exit code of the launcher that the shell started " +
                 done.stderr.strip())
    log = os.path.join(os.path.dirname(exe), "initdll.log")
    got = open(log, encoding="cp1252").read() if os.path.exists(log) else None
    checks.equal(got, lists_win + "\\Best Of 2003.qsl\n",
                 "the copy manager got the whole path, blanks and letter case kept")
    checks.equal(sorted(os.listdir(os.path.dirname(exe))), ["BrasMoltV20.exe", "initdll.log"],
                 "the launcher removed its library after the copy manager")


@e2e.case(e2e.I686_ONLY)
def register_twice(work):
    fresh_state()
    # Values and a verb of another program: /register leaves them alone.
    wh.reg_add("HKCR\\.qsl", "Content Type", "text/plain")
    wh.reg_add("HKCR\\qslfile", "EditFlags", "keep me")
    wh.reg_add("HKCR\\qslfile\\Shell\\print\\command", None, "notepad.exe /p \"%1\"")
    exe, exe_win = launcher_in(["Program Files", "BrasMolt"])
    dumps = []
    for run in (1, 2):
        proc = wh.start(exe, "/register")
        expect_box(REGISTERED, "ok", "run %d" % run)
        checks.equal(wh.finish(proc), 0, "exit code of run %d" % run)
        dumps.append(registry_dump())
    check_six_rows(dumps[1], exe_win.lower())
    checks.equal(dumps[1], dumps[0], "the second run changes nothing")
    checks.equal(dumps[1].get("HKEY_CLASSES_ROOT\\.qsl", {}).get("Content Type"),
                 ("REG_SZ", "text/plain"), "another value of .qsl stays")
    checks.equal(dumps[1].get("HKEY_CLASSES_ROOT\\qslfile", {}).get("EditFlags"),
                 ("REG_SZ", "keep me"), "another value of qslfile stays")
    checks.equal(dumps[1].get("HKEY_CLASSES_ROOT\\qslfile\\Shell\\print\\command", {}).get(""),
                 ("REG_SZ", 'notepad.exe /p "%1"'), "another verb stays")
    checks.equal(len(dumps[1]), 8, "no other key appears (%r)" % sorted(dumps[1]))


@e2e.case(e2e.I686_ONLY)
def register_fails(work):
    fresh_state()
    exe, _ = launcher_in(["Setup Files"], "tests/fixtures/launcher/launcher_failregistry.exe")
    proc = wh.start(exe, "/register")
    box = wh.wait_box("Application Error", press="ok", timeout=60)
    checks.equal(box.text, "Registry error: Failed to create key qslfile", "the error box")
    checks.equal(wh.finish(proc), 1, "exit code")
    expect_no_window(2, "no registered box")
    checks.check(os.path.exists(os.path.join(os.path.dirname(exe), "vis_brsm.dll")),
                 "the library file stays")
    dump = registry_dump()
    checks.equal(dump.get("HKEY_CLASSES_ROOT\\.qsl", {}).get(""), ("REG_SZ", "qslfile"),
                 "the row written before the failure stays")
    checks.check("HKEY_CLASSES_ROOT\\qslfile" not in dump, "nothing after the failure")


@e2e.case()
def two_launchers(work):
    fresh_state()
    exe, _ = launcher_in(["Two Launchers"])
    library = os.path.join(os.path.dirname(exe), "vis_brsm.dll")
    first = wh.start(exe, "/register")
    # While its box is up, the first launcher has the library loaded.
    wh.wait_box(CAPTION, contains="Extension .qsl", timeout=60)
    before = os.stat(library)
    # The second cannot write the loaded library: it runs on one of its own in the temporary
    # folder, and removes that at its end.
    second = wh.run(exe, "bogus", timeout=60)
    checks.equal(second.returncode, 0, "exit code of the second launcher")
    checks.check(wh.wait_window(CAPTION, contains="Error", timeout=1, missing_ok=True) is None,
                 "no write-access box")
    checks.equal(temp_libraries(), [], "the second launcher removed its temporary library")
    after = os.stat(library)
    checks.equal((after.st_size, after.st_mtime_ns, after.st_ino),
                 (before.st_size, before.st_mtime_ns, before.st_ino), "the library is untouched")
    checks.check(filecmp.cmp(library, wh.binary(LIBRARY), shallow=False),
                 "the library's bytes are intact")
    expect_box(REGISTERED, "ok", "the first launcher goes on")
    checks.equal(wh.finish(first), 0, "exit code of the first launcher")
    checks.check(not os.path.exists(library), "the first launcher removed its library")


@e2e.case(e2e.I686_ONLY)
def readonly_open(work):
    fresh_state()
    install_engine()
    playlist, folder, songs = compilation("Party Mix", 2)
    with wh.ReadOnly(wh.windows_dir()):
        try:
            open(os.path.join(wh.windows_dir(), "probe"), "wb").close()
            checks.check(False, "the Windows folder is read-only")
        except OSError:
            pass
        opener = wh.start(wh.fixture("shell_open.exe"), playlist)
        wait_countdown("the play list opened")
        check_copied(folder, songs, "the play list opened")
        libraries = temp_libraries()
        checks.equal(len(libraries), 1, "the running launcher's library is in the temporary "
                     "folder: %r" % libraries)
        close_copy_window("the play list opened")
        checks.equal(wh.finish(opener), 0, "exit code of the installed launcher")
        check_no_library_left("after the copy")


@e2e.case(e2e.I686_ONLY)
def readonly_twice(work):
    fresh_state()
    install_engine()
    first_list, first_folder, first_songs = compilation("First", 2)
    second_list, second_folder, second_songs = compilation("Second", 3)
    with wh.ReadOnly(wh.windows_dir()):
        first = wh.start(wh.fixture("shell_open.exe"), first_list)
        wait_countdown("the first play list")
        # The first launcher holds its library loaded while its window counts down.
        second = wh.start(wh.fixture("shell_open.exe"), second_list)
        libraries = wh.wait_until(lambda: len(temp_libraries()) == 2 and temp_libraries(),
                                  timeout=60, what="the second launcher's library")
        checks.equal(first.poll(), None, "the second started within the first one's countdown")
        checks.check(libraries[0] != libraries[1], "each launcher has a library of its own")
        copied = lambda: all(os.path.exists(os.path.join(second_folder, os.path.basename(s)))
                             for s in second_songs)
        wh.wait_until(copied, timeout=60, what="the second play list to be copied")
        check_copied(first_folder, first_songs, "the first play list")
        check_copied(second_folder, second_songs, "the second play list")
        checks.check(wh.wait_window(CAPTION, timeout=1, missing_ok=True) is None,
                     "no write-access box")
        # Close what still counts down (the first window may have gone by itself meanwhile).
        wait_countdown("the second play list")
        for _ in copy_windows():
            close_copy_window("a play list")
        checks.equal(wh.finish(first), 0, "exit code of the first launcher")
        checks.equal(wh.finish(second), 0, "exit code of the second launcher")
        check_no_library_left("after both copies")


@e2e.case(e2e.I686_ONLY)
def install_directory(work):
    proc = wh.start(wh.fixture("call_install_directory.exe"),
                    wh.winpath(wh.binary(LIBRARY)), 2)
    lines = wh.LineFollower(proc.stdout)
    seen = wh.browse("C:\\", title=TITLE, timeout=BROWSE_SECONDS)
    checks.check(TITLE in seen.text.split(" | "), "the title (%r)" % seen.text)
    lines.wait_line(lambda line: line.startswith("again="), timeout=30)
    wh.browse(cancel=True, title=TITLE, timeout=BROWSE_SECONDS)
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.equal(lines.lines, ["text=C:\\", "again=C:\\", "text=", "again="],
                 "a drive's root keeps its separator; the text stays put; a cancel gives \"\"")


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    started = time.monotonic()
    try:
        run(None)
    finally:
        fresh_state()
    print("%.1f s" % (time.monotonic() - started))
    checks.exit()
