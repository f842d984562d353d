#!/usr/bin/env python3
"""The main job's run under Wine (scripts/run.sh starts it with the prefixes and a display).

Runs what ships, the 32-bit binaries in dist/, under wine32 as a user would meet them: the launcher
without parameters, then the plug-in inside the simulated Winamp (the test tools come from
build/i686), worked as a user works it: a few generated songs in the host's playlist, New PlayList
with the folder browser, Add Song for each, Copy Mp3z, then the host's configure command for the
about window. Where the 32-bit Wine side could not be set up, it says so and runs the x86_64 build
of the same code under wine64 instead. It answers every box itself, prints what it saw and saves
screenshots of the windows in docs/ (and build/), the about window in build/about.png.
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
        run_plugin(product, work)


CAPTION = "brasmolt v2.0 - Play List"
ADD_SONG, NEW_PLAYLIST, COPY = "&Add Song", "&New PlayList", "Copy Mp3z"
XPB1, XPB3, XPB5, LV1, SB1, SF_POS = 111, 113, 115, 103, 120, 108


def make_song(path, seconds):
    pcm = path + ".raw"
    with open(pcm, "wb") as f:
        f.write(b"\0" * (44100 * 4 * seconds))
    subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                    "--little-endian", "-m", "s", "-b", "128", "--cbr", pcm, path], check=True)
    os.remove(pcm)


def child(cid):
    for c in wh.window_info(CAPTION, timeout=30)["children"]:
        if c["id"] == cid:
            return c
    return {}


def screenshot(caption, name, prefix=False):
    """The window as it stands on the virtual display, into docs/NAME and build/NAME (found by
    its caption, or by how its caption starts)."""
    info = wh.window_info(caption, timeout=30, prefix=prefix)
    x, y, w, h = info["rect"]
    out = os.path.join(root, "build", name)
    cmd = "xwd -root -silent | convert xwd:- -crop %dx%d+%d+%d +repage '%s'" % (w, h, x, y, out)
    if subprocess.run(cmd, shell=True).returncode != 0:
        print("  (no screenshot: xwd or convert missing)")
        return
    os.makedirs(os.path.join(root, "docs"), exist_ok=True)
    with open(out, "rb") as src, open(os.path.join(root, "docs", name), "wb") as dst:
        dst.write(src.read())
    print("  screenshot:", os.path.join("docs", name))


def run_plugin(product, work):
    music, comp = os.path.join(work, "Music"), os.path.join(work, "Compilation")
    os.makedirs(music)
    os.makedirs(comp)
    songs = []
    for i, (name, seconds) in enumerate([("Intro", 3), ("Second Song", 5), ("Finale", 4)]):
        path = os.path.join(music, "%02d - %s.mp3" % (i + 1, name))
        make_song(path, seconds)
        songs.append((wh.winpath(path), "Demo Band - " + name))
    playlist = os.path.join(work, "playlist.txt")
    wh.write_playlist(playlist, songs, current=0)
    host, lines = wh.start_host(os.path.join(product, "vis_brsm.dll"), playlist,
                                "--max-seconds", "600")
    lines.wait_line("init 0", timeout=60)
    wh.wait_window(CAPTION, timeout=30)

    print("  New PlayList, choosing", wh.winpath(comp))
    for attempt in range(3):
        wh.click(CAPTION, button=NEW_PLAYLIST, timeout=30)
        done = wh.uidriver("browse", "--path", wh.winpath(comp), timeout=60)
        if done.returncode == 0:
            break
        # The shell may still be filling its tree: cancel and ask again.
        print("  the folder browser did not take the folder; again")
        wh.uidriver("browse", "--cancel", timeout=30)
        wh.wait_box(CAPTION, press="ok", timeout=30, missing_ok=True)
    else:
        raise SystemExit("the folder browser did not take the folder: " + done.stderr)
    for index, (_, title) in enumerate(songs):
        wh.write_playlist(playlist, songs, current=index)
        wh.wait_until(lambda: child(SF_POS).get("text") == str(index + 1), timeout=30,
                      interval=0.2, what="the host's current song")
        wh.wait_until(lambda: child(XPB1).get("enabled") == 1, timeout=30, interval=0.2,
                      what="Add Song enabled")
        wh.click(CAPTION, button=ADD_SONG, timeout=30)
        wh.wait_until(lambda: len(rows()) == index + 1, timeout=30, interval=0.2,
                      what="the new row")
        print("  Add Song:", title)
    status = [p.lstrip("\t") for p in panel_texts()]
    print("  list:", rows())
    print("  status bar:", " | ".join(status))
    screenshot(CAPTION, "main_window.png")
    with open(os.path.join(comp, "mp3pl.qsl"), "rb") as f:
        print("  mp3pl.qsl:")
        for line in f.read().decode(wh.ansi_encoding()).splitlines():
            print("    " + line)

    wh.wait_until(lambda: child(XPB5).get("enabled") == 1, timeout=30, interval=0.2,
                  what="Copy Mp3z enabled")
    wh.click(CAPTION, button=COPY, timeout=30)
    copy_prefix = "brasmolt - Copy Engine ("
    wh.wait_until(lambda: [r[0] for r in wh.list_rows(copy_prefix, prefix=True, timeout=30)[2]]
                  == [1] * len(songs), timeout=120, interval=0.5, what="every song copied")
    print("  Copy Mp3z:", ", ".join(sorted(n for n in os.listdir(comp) if n.endswith(".mp3"))))
    # The caption counts down every second: the window is found by how its caption starts.
    screenshot(copy_prefix, "plugin_copy_window.png", prefix=True)
    wh.uidriver("wait", "--caption-prefix", copy_prefix, "--close", timeout=30)

    # Winamp's configure command: the about window, and a picture of it alone.
    open(playlist + ".config", "wb").close()
    about = "brasmolt created by Quorvane"
    wh.wait_window(about, timeout=60)
    x, y, w, h = wh.window_info(about)["rect"]
    shot = os.path.join(root, "build", "about.png")
    if subprocess.run("xwd -root -silent | convert xwd:- -crop %dx%d+%d+%d +repage '%s'"
                      % (w, h, x, y, shot), shell=True).returncode == 0:
        print("  about window:", os.path.relpath(shot, root))
    wh.wait_window(about, close=True)
    lines.wait_line("config done", timeout=30)

    wh.wait_window(CAPTION, close=True, timeout=30)
    code = wh.finish(host, timeout=120)
    for line in lines.lines:
        if not line.startswith("render"):
            print("  host:", line)
    print("  host exit code", code)


def items(cid):
    done = wh.uidriver("items", "--caption", CAPTION, "--id", cid, timeout=30)
    return [[wh.unescape(f) for f in line.split("\t")] for line in done.stdout.splitlines()]


def rows():
    return [r[:2] for r in items(LV1)]


def panel_texts():
    return [r[0] if r else "" for r in items(SB1)]

if __name__ == "__main__":
    main()
