#!/usr/bin/env python3
"""End-to-end checks of the two test tools under Wine.

  test_tools.py host      winamp_host.exe driving the probe plug-in vis_probe.dll
  test_tools.py uidriver  uidriver.exe reading and pressing message boxes of show_box.exe
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

checks = wh.Checks()


def subsequence(lines, wanted):
    """True when `wanted` appears in `lines` in this order (other lines may come between)."""
    it = iter(lines)
    return all(any(line == w for line in it) for w in wanted)


# winamp_host ------------------------------------------------------------------------------

ENTRIES = [
    b"C:\\music\\a.mp3|Song A",
    b"# a comment, then a blank line",
    b"",
    b"C:\\music\\b.mp3|Artist | Song B\r",  # the title is all after the first bar
    b"C:\\Music Dir\\c.mp3|Caf\xe9 \xb9 7",  # 8-bit text passes unchanged
    b"C:\\music\\d.mp3",  # no title
]
NULL = b"(null)"

# Play-list states the test writes one after another while the host runs, and the answers the
# probe must then log: (current= line or None, index, file, title).
STATES = [
    (None, 1, b"C:\\music\\b.mp3", b"Artist | Song B"),  # --current 1 holds without the line
    (2, 2, b"C:\\Music Dir\\c.mp3", b"Caf\xe9 \xb9 7"),
    (3, 3, b"C:\\music\\d.mp3", b""),
    (0, 0, b"C:\\music\\a.mp3", b"Song A"),
    (4, 4, NULL, NULL),  # one past the end
    (-1, -1, NULL, NULL),
    (1000000, 1000000, NULL, NULL),
]


def read_log(path):
    try:
        with open(path, "rb") as f:
            return f.read().split(b"\n")[:-1]
    except FileNotFoundError:
        return []


def last_render(path):
    renders = [line for line in read_log(path) if line.startswith(b"render\t")]
    return renders[-1].split(b"\t", 2)[2] if renders else None


def expected_render(index, file, title):
    return b"index=%d\tfile=%s\ttitle=%s" % (index, file, title)


def playlist_bytes(entries, current):
    text = b"\n".join(entries) + b"\n"
    return text + (b"current=%d\n" % current if current is not None else b"")


def test_host_follows_playlist(tmp):
    playlist = os.path.join(tmp, "list.txt")
    log = os.path.join(tmp, "probe.log")
    stop = os.path.join(tmp, "stop")
    wh.write_atomic(playlist, playlist_bytes(ENTRIES, None))
    host, out = wh.start_host(wh.fixture("vis_probe.dll"), playlist, "--current", "1",
                              "--max-seconds", "120",
                              env={"VIS_PROBE_LOG": wh.winpath(log),
                                   "VIS_PROBE_STOP_FILE": wh.winpath(stop)})
    try:
        out.wait_line("init 0", timeout=30)
        for current, index, file, title in STATES:
            if current is not None:
                wh.write_atomic(playlist, playlist_bytes(ENTRIES, current))
            want = expected_render(index, file, title)
            try:
                wh.wait_until(lambda: last_render(log) == want, timeout=10,
                              what="render with %r" % want)
            except AssertionError as e:
                checks.check(False, "%s (last seen %r)" % (e, last_render(log)))

        # A new, shorter list replaces the old one.
        wh.write_playlist(playlist, [("C:\\other\\x.mp3", "X")], current=0)
        want = expected_render(0, b"C:\\other\\x.mp3", b"X")
        checks.check(wh.wait_until(lambda: last_render(log) == want, timeout=10,
                                   what="the replaced list"), "replaced list")

        init = [line for line in read_log(log) if line.startswith(b"init")]
        checks.equal(init, [b"init\tparent_class=Winamp v1.x\tparent_caption=Winamp\t"
                            b"parent_visible=0\tinstance_ok=1\tresult=0"], "probe's view at Init")

        info = wh.window_info("Winamp", cls="Winamp v1.x")
        checks.equal(info.get("visible"), False, "the host window is hidden")

        # Config on request: the trigger file is taken away and Config runs once.
        trigger = playlist + ".config"
        open(trigger, "wb").close()
        wh.wait_until(lambda: b"config" in read_log(log), timeout=10, what="config in the log")
        checks.check(not os.path.exists(trigger), "the config trigger file is deleted")
        out.wait_line("config done")

        # Render returns 1: the host calls Quit, unloads the plug-in and ends with 0.
        open(stop, "wb").close()
        checks.equal(wh.finish(host, timeout=30), 0, "host exit code after Render returned 1")
    finally:
        if host.poll() is None:
            host.kill()
    lines = read_log(log)
    checks.check(len(lines) >= 2 and lines[-2].startswith(b"stop\t") and lines[-1] == b"quit",
                 "Quit is the last call, right after Render returned 1: %r" % lines[-3:])
    checks.check(lines.count(b"config") == 1, "Config called once: %r" % lines)
    stopped_at = lines[-2].split(b"\t")[1].decode() if len(lines) >= 2 else "?"
    checks.check(subsequence(out.lines, ["render 0", "render 1", "renders " + stopped_at,
                                         "quit", "unloaded", "exit 0"]),
                 "host events: %r" % out.lines[-8:])


# (name, host options, plug-in path or None for the probe, probe environment, exit code,
#  host lines in this order, probe log lines in this order, probe lines that must not come)
ENDINGS = [
    ("render returns 1 after 5", [], None, {"VIS_PROBE_RENDERS": "5"}, 0,
     ["init 0", "render 0", "render 1", "renders 5", "quit", "unloaded", "exit 0"],
     [b"stop\t5", b"quit"], []),
    ("render returns 1 at once", [], None, {"VIS_PROBE_RENDERS": "1"}, 0,
     ["init 0", "render 1", "renders 1", "quit", "unloaded", "exit 0"], [b"stop\t1", b"quit"], []),
    ("quit after 3 renders", ["--quit-after-renders", "3"], None, {}, 0,
     ["render 0", "renders 3", "quit", "unloaded", "exit 0"], [b"quit"], [b"stop\t1"]),
    ("deadline", ["--max-seconds", "1"], None, {}, 3,
     ["render 0", "deadline", "quit", "unloaded", "exit 3"], [b"quit"], []),
    ("config first", ["--config", "--quit-after-renders", "1"], None, {}, 0,
     ["init 0", "config", "config done", "render 0", "quit", "exit 0"], [b"config", b"quit"], []),
    ("config twice in a row", ["--config", "--config", "--quit-after-renders", "1"], None, {}, 0,
     ["init 0", "config", "config done", "config", "config done", "render 0", "quit", "exit 0"],
     [b"config", b"config", b"quit"], []),
    ("config before init and after quit",
     ["--config-before-init", "--config-after-quit", "--quit-after-renders", "1"], None, {}, 0,
     ["config", "config done", "init 0", "render 0", "quit", "config", "config done", "unloaded",
      "exit 0"], [b"config", b"quit", b"config"], []),
    ("getModule gives null", [], None, {"VIS_PROBE_NO_MODULE": "1"}, 4,
     ["header 0x200 vis_probe", "no module", "unloaded", "exit 4"], [], [b"quit"]),
    ("no such file", [], "no_such_plugin.dll", {}, 4, ["exit 4"], [], []),
    ("no export", [], "C:\\windows\\system32\\kernel32.dll", {}, 4,
     ["no export winampVisGetHeader", "unloaded", "exit 4"], [], []),
]


def test_host_endings(tmp):
    for n, (name, options, plugin, env, code, lines, logged, absent) in enumerate(ENDINGS):
        log = os.path.join(tmp, "ending%d.log" % n)
        dll = plugin or wh.fixture("vis_probe.dll")
        env = dict(env, VIS_PROBE_LOG=wh.winpath(log))
        done = wh.run(wh.binary(wh.HOST), *options, dll, timeout=30, env=env)
        out = done.stdout.splitlines()
        checks.equal(done.returncode, code, name + ": exit code")
        checks.check(subsequence(out, lines), "%s: host printed %r" % (name, out))
        got = read_log(log)
        checks.check(subsequence(got, logged), "%s: probe logged %r" % (name, got))
        checks.check(not any(a in got for a in absent), "%s: probe logged %r" % (name, got))
        if b"quit" in logged:
            # Only Config may follow Quit, when asked for.
            last = [b"config"] if "--config-after-quit" in options else [b"quit"]
            checks.equal(got[-1:], last, name + ": the last call")
            checks.equal(got.count(b"quit"), 1, name + ": Quit called once")

    usage = wh.run(wh.binary(wh.HOST), timeout=30)
    checks.equal(usage.returncode, 2, "host without a plug-in: usage")
    helped = wh.run(wh.binary(wh.HOST), "--help", timeout=30)
    checks.check(helped.returncode == 0 and "--quit-after-renders" in helped.stdout, "host --help")


# uidriver ---------------------------------------------------------------------------------

MB_OK, MB_OKCANCEL, MB_YESNO, MB_ICONWARNING = 0x0, 0x1, 0x4, 0x30
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

# (caption, text, flags, how to end it, the box's result)
BOXES = [
    ("Box OK", "Plain text", MB_OK, {"press": "ok"}, IDOK),
    ("Box Yes", "Overwrite?", MB_YESNO | MB_ICONWARNING, {"press": "yes"}, IDYES),
    ("Box No", "Overwrite?", MB_YESNO | MB_ICONWARNING, {"press": "no"}, IDNO),
    ("Box Id", "By number", MB_YESNO, {"press": str(IDNO)}, IDNO),
    ("Box Close", "Closed by its close box", MB_OKCANCEL, {"close": True}, IDCANCEL),
    ("Box Lines", "First line\r\nZ:\\new\\tmp\tend", MB_OK, {"press": "ok"}, IDOK),
]


def test_uidriver_boxes():
    for caption, text, flags, how, result in BOXES:
        box = wh.start(wh.fixture("show_box.exe"), caption, text, flags)
        try:
            seen = wh.wait_box(caption, timeout=30, **how)
            checks.equal((seen.caption, seen.text), (caption, text), caption + ": what was read")
        except AssertionError as e:
            checks.check(False, "%s: %s" % (caption, e))
        checks.equal(wh.finish(box), result, caption + ": the button that ended the box")

    # The raw line: one line, caption TAB text, with CR, LF, TAB and backslash escaped.
    box = wh.start(wh.fixture("show_box.exe"), "Box Raw", "a\r\nb\\c\td")
    raw = wh.uidriver("wait", "--caption", "Box Raw", "--press", "ok", timeout=30)
    checks.equal(raw.stdout, "Box Raw\ta\\r\\nb\\\\c\\td\n", "printed line")
    checks.equal(wh.finish(box), IDOK, "Box Raw result")


def test_uidriver_misses_and_reads():
    caption = "Box Held"
    box = wh.start(wh.fixture("show_box.exe"), caption, "Delete the song?", MB_YESNO)
    try:
        wh.wait_box(caption, timeout=30)  # found, nothing pressed: the box stays

        # A text that does not match, a class that does not match: no window, exit 1 in time,
        # with the windows that do exist on stderr.
        for extra in (["--text-contains", "Copy"], ["--class", "Button"]):
            miss = wh.uidriver("wait", "--caption", caption, *extra, timeout=0.5)
            checks.equal(miss.returncode, 1, "wait %r: exit code" % extra)
            checks.check(caption in miss.stderr, "wait %r lists the windows: %r" % (extra, miss.stderr))
        hit = wh.wait_box(caption, contains="the song", timeout=5)
        checks.equal(hit.text, "Delete the song?", "--text-contains match")

        # A button the box does not have: exit 3, the box stays.
        absent = wh.uidriver("wait", "--caption", caption, "--press", "cancel", timeout=5)
        checks.equal(absent.returncode, 3, "pressing a missing button")
        checks.check(box.poll() is None, "the box stays after a missing button")

        listed = wh.uidriver("list").stdout.splitlines()
        checks.check(any(line.split("\t")[1:] == ["#32770", caption, "Delete the song?"]
                         for line in listed), "list shows the box: %r" % listed)

        info = wh.window_info(caption)
        checks.equal(info.get("class"), wh.BOX_CLASS, "info: class")
        checks.equal(info.get("visible"), True, "info: visible")
        checks.check(info.get("client", (0, 0))[0] > 0, "info: client size %r" % (info.get("client"),))
        by_id = {c["id"]: c for c in info["children"]}
        checks.equal(by_id.get(0xFFFF, {}).get("text"), "Delete the song?", "info: message text")
        for button in (IDYES, IDNO):
            child = by_id.get(button, {})
            checks.check(child.get("class", "").lower() == "button" and child.get("enabled") == 1,
                         "info: button %d: %r" % (button, child))
            x, y, w, h = child.get("rect", (0, 0, 0, 0))
            cw, ch = info.get("client", (0, 0))
            checks.check(w > 0 and h > 0 and x >= 0 and y >= 0 and x + w <= cw and y + h <= ch,
                         "info: button %d inside the client area: %r" % (button, child))

        # click by the button's own text (it depends on the locale, so read it first).
        yes_text = by_id.get(IDYES, {}).get("text", "&Yes")
        checks.equal(wh.click(caption, button="No such button"), 3, "click: no such text")
        checks.equal(wh.click(caption, button=yes_text), 0, "click by text")
        checks.equal(wh.finish(box), IDYES, "the clicked button ended the box")
    finally:
        if box.poll() is None:
            box.kill()

    gone = wh.wait_window("No Window Like This", timeout=0.3, missing_ok=True)
    checks.equal(gone, None, "wait for a window that never comes")
    for args in (["wait"], ["wait", "--caption"], ["frobnicate"], ["wait", "--caption", "x",
                                                                    "--press", "maybe"]):
        checks.equal(wh.uidriver(*args).returncode, 2, "usage error %r" % args)
    helped = wh.uidriver("--help")
    checks.check(helped.returncode == 0 and "--text-contains" in helped.stdout, "uidriver --help")


@e2e.case()
def host(work):
    test_host_follows_playlist(work)
    test_host_endings(work)


@e2e.case()
def uidriver(work):
    test_uidriver_boxes()
    test_uidriver_misses_and_reads()


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
