#!/usr/bin/env python3
"""The main job's run under Wine (scripts/run.sh starts it with the prefixes and a display).

Runs what ships, the 32-bit binaries in dist/, under wine32 as a user would meet them: the launcher
without parameters, then the plug-in inside the simulated Winamp (the test tools come from
build/i686). Where the 32-bit Wine side could not be set up, it says so and runs the x86_64 build
of the same code under wine64 instead. It answers every box itself, prints what it saw and leaves
a screenshot of the plug-in's window in build/demo.png.
"""

import os
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
import winehelp as wh  # noqa: E402


def choose_side():
    """The shipped i686 binaries when the 32-bit side is there, else the x86_64 build; returns
    the folder that holds the launcher and the library."""
    if os.environ.get("BRSM_WINE32_PREFIX"):
        os.environ["BRSM_ARCH"] = "i686"
        os.environ["BRSM_WIN_DIR"] = os.path.join(root, "build", "i686")
        print("running the shipped 32-bit binaries from dist/ under wine32")
        return os.path.join(root, "dist")
    os.environ["BRSM_ARCH"] = "x86_64"
    os.environ["BRSM_WIN_DIR"] = os.path.join(root, "build", "x86_64")
    print("NOTE: the 32-bit Wine side (wine32 under qemu-user) could not be set up here;\n"
          "      running the x86_64 build of the same code under wine64 instead of dist/")
    return os.path.join(root, "build", "x86_64", "win32")


def main():
    product = choose_side()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        launcher = os.path.join(work, "brasmoltv20.exe")
        with open(os.path.join(product, "brasmoltv20.exe"), "rb") as src, open(launcher, "wb") as dst:
            dst.write(src.read())
        print("launcher without parameters:")
        proc = wh.start(launcher)
        box = wh.wait_box("brasmolt v2.0 Control Engine", press="ok")
        print("  box %r: %r" % (box.caption, box.text))
        print("  exit code", wh.finish(proc))

        print("plug-in in the simulated Winamp:")
        playlist = os.path.join(work, "playlist.txt")
        wh.write_playlist(playlist, [("C:\\music\\song.mp3", "Artist - Song")], current=0)
        host, lines = wh.start_host(os.path.join(product, "vis_brsm.dll"), playlist,
                                    "--max-seconds", "60")
        lines.wait_line("init 0", timeout=30)
        wh.wait_window("brasmolt v2.0 - Play List")
        shot = os.path.join(root, "build", "demo.png")
        if subprocess.run("xwd -root -silent | convert xwd:- '%s'" % shot, shell=True).returncode == 0:
            print("  screenshot:", os.path.relpath(shot, root))
        wh.wait_window("brasmolt v2.0 - Play List", close=True)
        code = wh.finish(host)
        for line in lines.lines:
            if not line.startswith("render"):
                print("  host:", line)
        print("  host exit code", code)


if __name__ == "__main__":
    main()
