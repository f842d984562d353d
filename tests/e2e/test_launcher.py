#!/usr/bin/env python3
"""End-to-end checks of brasmoltv20.exe and vis_brsm.dll under Wine, driven as a user would.

  test_launcher.py no_parameters      the error box, exit 0, no library written
  test_launcher.py unknown_command    silent, exit 0, the library written and deleted again
  test_launcher.py read_only_folder   a launcher folder that may not be written: the library goes
                                      into the temporary folder; with that read-only too, the
                                      write-access box and exit 1
  test_launcher.py leftovers          a leftover library of a launcher that no longer runs is
                                      removed at the next start when it holds the library's
                                      bytes; one of a running process, and a file of such a name
                                      with other bytes, stay
  test_launcher.py case_folders       a folder beside one whose name differs in letter case
                                      only, and a library planted beside the launcher: the
                                      planted one is neither written, loaded nor deleted (the
                                      library goes into the temporary folder), nothing is
                                      written into the twin
  test_launcher.py users_library      the release's vis_brsm.dll beside the launcher, as the zip
                                      holds it, stays as it is after every command
  test_launcher.py missing_export     a library without InstallDirectory: its box names the file
  test_launcher.py load_failure       bytes that are no library: "Error loading" and the path
  test_launcher.py plugin_in_host     the simulated Winamp runs the plug-in and ends it cleanly

On x86_64 one smoke case of each deliverable: no_parameters and plugin_in_host.
"""

import filecmp
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

CAPTION = "brasmolt v2.0 Control Engine"
LAUNCHER = "win32/brasmoltv20.exe"
checks = wh.Checks()


def launcher_in(folder, source=LAUNCHER, name="brasmoltv20.exe"):
    """A copy of a launcher in its own folder, as a user keeps it."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    shutil.copy(wh.binary(source), path)
    return path


@e2e.case()
def no_parameters(work):
    exe = launcher_in(os.path.join(work, "Launcher"))
    proc = wh.start(exe)
    box = wh.wait_box(CAPTION, press="ok")
    checks.equal(box.text, "Invalid StartUp Parameters!", "box text")
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.check(not os.path.exists(os.path.join(work, "Launcher", "vis_brsm.dll")),
                 "no library file is written")


@e2e.case(e2e.I686_ONLY)
def unknown_command(work):
    folder = os.path.join(work, "Launcher")
    exe = launcher_in(folder)
    for command in ("bogus", "/install ", "/instal"):
        done = wh.run(exe, command, timeout=30)
        checks.equal(done.returncode, 0, "exit code of %r" % command)
        checks.equal(sorted(os.listdir(folder)), ["brasmoltv20.exe"],
                     "the library is deleted again after %r" % command)
    checks.check(wh.wait_window(CAPTION, timeout=1, missing_ok=True) is None, "no box was shown")


def temp_libraries():
    return sorted(n for n in os.listdir(wh.temp_dir())
                  if n.lower().startswith("vb") and n.lower().endswith(".dll"))


@e2e.case(e2e.I686_ONLY)
def read_only_folder(work):
    folder = os.path.join(work, "ro")
    os.makedirs(folder)
    exe = launcher_in(folder)
    with wh.ReadOnly(folder):
        # The library goes into the temporary folder, and is gone again at the end.
        done = wh.run(exe, "bogus", timeout=60)
        checks.equal(done.returncode, 0, "exit code with the temporary folder to go to")
        checks.check(wh.wait_window(CAPTION, timeout=1, missing_ok=True) is None, "no box")
        checks.equal(temp_libraries(), [], "the temporary library is deleted")
        checks.equal(os.listdir(folder), ["brasmoltv20.exe"], "nothing beside the launcher")
        with wh.ReadOnly(wh.temp_dir()):
            proc = wh.start(exe, "copymgr", "x.qsl")
            box = wh.wait_box(CAPTION, press="ok", timeout=60)
            checks.equal(box.text, "Error Installing vis_brsm.dll!\r\nProgram need write access!",
                         "box text when the temporary folder is read-only too")
            checks.equal(wh.finish(proc), 1, "exit code")


@e2e.case(e2e.I686_ONLY)
def leftovers(work):
    """A library left by a launcher that no longer runs goes at the next start; one whose process
    runs stays."""
    temp = wh.temp_dir()
    folder = os.path.join(work, "ro")
    os.makedirs(folder)
    exe = launcher_in(folder)
    with wh.ReadOnly(folder):
        # A launcher that waits in its folder browser, its library in the temporary folder.
        waiting = wh.start(exe, "/install")
        wh.wait_until(temp_libraries, timeout=60, what="the waiting launcher's library")
        (own,) = temp_libraries()
        live_pid = int(own[2:-4], 16)
        try:
            # A file that carries the waiting launcher's id (the folder tells letter case apart,
            # Wine lists both), one whose process has ended, and a file of such a name that
            # holds other bytes (a user's, another program's).
            live = "VB%06X.DLL" % live_pid
            dead = "vb%06x.dll" % 0xfffff0
            other = "vb%06x.dll" % 0xfffff4
            for name in (live, dead):
                shutil.copy(wh.binary("win32/vis_brsm.dll"), os.path.join(temp, name))
            with open(os.path.join(temp, other), "wb") as f:
                f.write(b"not our library")
            done = wh.run(exe, "bogus", timeout=60)
            checks.equal(done.returncode, 0, "exit code of the later start")
            left = temp_libraries()
            checks.check(dead not in left, "the leftover of an ended process is removed")
            checks.check(live in left, "the file of a running process stays")
            checks.check(own in left, "the running launcher's library stays")
            checks.check(other in left, "a file of that name with other bytes stays")
        finally:
            wh.browse(cancel=True, timeout=60)
            wh.wait_box(CAPTION, press="no", contains="Directory NOT", timeout=60)
            wh.finish(waiting)
            for name in temp_libraries():
                os.remove(os.path.join(temp, name))


@e2e.case(e2e.I686_ONLY)
def case_folders(work):
    """The launcher's folder has a twin whose name differs in letter case only, and a library
    has been planted beside the launcher: the launcher neither writes, loads nor deletes it, but
    writes its own into the temporary folder, and writes nothing into the twin."""
    folder = os.path.join(work, "Apps", "Launcher")
    twin = os.path.join(work, "apps", "launcher")
    os.makedirs(twin)
    exe = launcher_in(folder, name="BrasMoltV20.exe")
    planted = os.path.join(folder, "vis_brsm.dll")
    shutil.copy(wh.fixture("launcher/vis_recordinit.dll"), planted)
    proc = wh.start(exe, "copymgr", "C:\\nothing.qsl")
    box = wh.wait_box("brasmolt[engine]", press="ok", timeout=60)
    checks.equal(box.text, "C:\\nothing.qsl: File not found!", "the real copy manager runs")
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.check(not os.path.exists(os.path.join(folder, "initdll.log")),
                 "the planted library's code did not run")
    checks.equal(os.listdir(twin), [], "nothing is written into the twin folder")
    checks.check(filecmp.cmp(planted, wh.fixture("launcher/vis_recordinit.dll"), shallow=False),
                 "the planted file stays as it was")


@e2e.case(e2e.I686_ONLY)
def users_library(work):
    """The release's zip holds vis_brsm.dll beside the launcher: that file is the user's, and
    every command leaves it as it is (the launcher works from the temporary folder)."""
    folder = os.path.join(work, "Unzipped")
    exe = launcher_in(folder)
    beside = os.path.join(folder, "vis_brsm.dll")
    shutil.copy(wh.binary("win32/vis_brsm.dll"), beside)
    os.utime(beside, (1000000000, 1000000000))
    # The copy manager on a missing play list ends the process itself: its temporary library
    # stays until the next start, which removes it.
    for command in (["bogus"], ["copymgr", "C:\\nothing.qsl"], ["bogus"]):
        proc = wh.start(exe, *command)
        if command[0] == "copymgr":
            wh.wait_box("brasmolt[engine]", press="ok", timeout=60)
        checks.equal(wh.finish(proc, timeout=60), 0, "exit code of %s" % command[0])
        checks.equal(os.stat(beside).st_mtime, 1000000000, "the file beside is not written")
        checks.check(filecmp.cmp(beside, wh.binary("win32/vis_brsm.dll"), shallow=False),
                     "and holds what it held")
        checks.equal(len(temp_libraries()), 1 if command[0] == "copymgr" else 0,
                     "the temporary libraries after %s" % command[0])


@e2e.case(e2e.I686_ONLY)
def missing_export(work):
    # Upper-case letters in the folder: the box shows the lower-cased path.
    folder = os.path.join(work, "Fixture Launcher")
    exe = launcher_in(folder, "tests/fixtures/launcher/launcher_noinstalldir.exe",
                      "BrasMoltV20.exe")
    proc = wh.start(exe, "copymgr", "x.qsl")
    box = wh.wait_box(CAPTION, press="ok")
    library = wh.winpath(os.path.join(folder, "vis_brsm.dll"))
    checks.equal(box.text, "Failed to GetProcAddress for Install_Plugin Function\r\nFilename:" +
                 library.lower(), "box text")
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.check(os.path.exists(os.path.join(folder, "vis_brsm.dll")),
                 "the library file stays after a failed bind")


@e2e.case(e2e.I686_ONLY)
def load_failure(work):
    folder = os.path.join(work, "Broken")
    exe = launcher_in(folder, "tests/fixtures/launcher/launcher_notalibrary.exe")
    proc = wh.start(exe, "/register")
    box = wh.wait_box(CAPTION, press="ok")
    library = wh.winpath(os.path.join(folder, "vis_brsm.dll")).lower()
    checks.equal(box.text, "Error loading " + library, "box text")
    checks.equal(wh.finish(proc), 0, "exit code")


@e2e.case()
def plugin_in_host(work):
    playlist = os.path.join(work, "playlist.txt")
    wh.write_playlist(playlist, [("C:\\music\\a.mp3", "Song A")], current=0)
    host, lines = wh.start_host(wh.binary("win32/vis_brsm.dll"), playlist, "--max-seconds", "60")
    lines.wait_line("init 0", timeout=30)
    info = wh.window_info("brasmolt v2.0 - Play List")
    checks.check(info.get("visible") in (True, 1), "the main window is visible")
    checks.check("WS_EX_TOOLWINDOW" in info.get("flags", set()), "a tool window")
    checks.check("WS_EX_TOPMOST" in info.get("flags", set()), "always on top")
    checks.equal(info.get("client", (0, 0, 0, 0))[-2:], (356, 278), "client size")
    # Closing only hides it; the next Render asks the host to end the module.
    wh.wait_window("brasmolt v2.0 - Play List", close=True)
    lines.wait_line("quit", timeout=10)
    lines.wait_line("unloaded", timeout=10)
    checks.equal(wh.finish(host), 0, "host exit code")


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
