#!/usr/bin/env python3
"""End-to-end checks of brasmoltv20.exe and vis_brsm.dll under Wine, driven as a user would.

  test_launcher.py no_parameters      the error box, exit 0, no library written
  test_launcher.py unknown_command    silent, exit 0, the library written and deleted again
  test_launcher.py read_only_folder   the write-access box, exit 1
  test_launcher.py missing_export     a library without InstallDirectory: its box names the file
  test_launcher.py load_failure       bytes that are no library: "Error loading" and the path
  test_launcher.py plugin_in_host     the simulated Winamp runs the plug-in and ends it cleanly
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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


def no_parameters(work):
    exe = launcher_in(os.path.join(work, "Launcher"))
    proc = wh.start(exe)
    box = wh.wait_box(CAPTION, press="ok")
    checks.equal(box.text, "Invalid StartUp Parameters!", "box text")
    checks.equal(wh.finish(proc), 0, "exit code")
    checks.check(not os.path.exists(os.path.join(work, "Launcher", "vis_brsm.dll")),
                 "no library file is written")


def unknown_command(work):
    folder = os.path.join(work, "Launcher")
    exe = launcher_in(folder)
    for command in ("bogus", "/install ", "/instal"):
        done = wh.run(exe, command, timeout=30)
        checks.equal(done.returncode, 0, "exit code of %r" % command)
        checks.equal(sorted(os.listdir(folder)), ["brasmoltv20.exe"],
                     "the library is deleted again after %r" % command)
    checks.check(wh.wait_window(CAPTION, timeout=1, missing_ok=True) is None, "no box was shown")


def read_only_folder(work):
    folder = os.path.join(work, "ro")
    os.makedirs(folder)
    # The tests run as root, whom permissions do not stop: a read-only mount does.
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", folder]).returncode:
        print("skipped: cannot mount a file system here")
        sys.exit(wh.SKIP)
    try:
        exe = launcher_in(folder)
        subprocess.run(["mount", "-o", "remount,ro", folder], check=True)
        proc = wh.start(exe, "copymgr", "x.qsl")
        box = wh.wait_box(CAPTION, press="ok")
        checks.equal(box.text, "Error Installing vis_brsm.dll!\r\nProgram need write access!",
                     "box text")
        checks.equal(wh.finish(proc), 1, "exit code")
    finally:
        subprocess.run(["umount", "-l", folder])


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


def load_failure(work):
    folder = os.path.join(work, "Broken")
    exe = launcher_in(folder, "tests/fixtures/launcher/launcher_notalibrary.exe")
    proc = wh.start(exe, "/register")
    box = wh.wait_box(CAPTION, press="ok")
    library = wh.winpath(os.path.join(folder, "vis_brsm.dll")).lower()
    checks.equal(box.text, "Error loading " + library, "box text")
    checks.equal(wh.finish(proc), 0, "exit code")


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


CASES = {f.__name__: f for f in (no_parameters, unknown_command, read_only_folder,
                                  missing_export, load_failure, plugin_in_host)}

if __name__ == "__main__":
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        CASES[sys.argv[1]](work)
    checks.exit()
