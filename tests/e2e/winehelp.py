"""Helpers for the end-to-end tests that run the Windows builds under Wine.

A test runs on one side, named by BRSM_ARCH (set by the test registration, see e2e.cmake):

  i686    the shipped build (BRSM_WIN_DIR is build/i686) in the win32 prefix BRSM_WINE32_PREFIX,
          run by the 32-bit loader BRSM_WINE32_LOADER (wine32 under qemu-user)
  x86_64  the 64-bit build in the win64 prefix WINEPREFIX, run by BRSM_WINE (wine64)

scripts/wine-session.sh makes the prefixes and exports their variables. A test calls
require_wine() first: it points WINEPREFIX and the loader at the test's side, or reports the test
skipped (exit 77) when that side is not set up.

    import winehelp as wh
    wh.require_wine()
    box = wh.start(wh.fixture("show_box.exe"), "Caption", "Text")
    seen = wh.wait_window("Caption", cls=wh.BOX_CLASS, press="ok")
    assert seen.text == "Text"
    assert wh.finish(box) == 1
"""

import os
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
BOX_CLASS = "#32770"
UIDRIVER = "tools/uidriver/uidriver.exe"
HOST = "tools/host/winamp_host.exe"
ARCHS = ("i686", "x86_64")
# Allowance for starting a Wine process on a busy machine, and the factor every deadline of the
# helpers below is stretched by: the 32-bit side runs emulated (require_wine sets both).
WINE_START_SECONDS = 30
SLOWDOWN = 1


def skip(why):
    print("skipped:", why, flush=True)
    sys.exit(SKIP)


def arch():
    """The build this test runs on: "i686" (what ships) or "x86_64"."""
    value = os.environ.get("BRSM_ARCH", "x86_64")
    if value not in ARCHS:
        raise ValueError("BRSM_ARCH must be one of %r, not %r" % (ARCHS, value))
    return value


def require_wine():
    """Points this process and the programs it starts at the test's side (prefix and loader);
    skips the test (exit 77) when that side or its build is not there."""
    global WINE_START_SECONDS, SLOWDOWN
    if arch() == "i686":
        prefix = os.environ.get("BRSM_WINE32_PREFIX")
        loader = os.environ.get("BRSM_WINE32_LOADER")
        if os.environ.get("BRSM_WINE32_FAILED"):
            sys.stderr.write("FAIL: %s\n" % os.environ["BRSM_WINE32_FAILED"])
            sys.exit(1)
        if not prefix or not loader:
            skip("the 32-bit Wine side is not set up (BRSM_WINE32_PREFIX)")
        os.environ["WINEPREFIX"] = prefix
        os.environ["WINELOADER"] = loader
        if os.environ.get("BRSM_WINE32_DISPLAY"):
            os.environ["DISPLAY"] = os.environ["BRSM_WINE32_DISPLAY"]
        os.environ["BRSM_WINE"] = loader
        WINE_START_SECONDS = 60
        SLOWDOWN = 3
    elif not os.environ.get("WINEPREFIX"):
        skip("WINEPREFIX is not set")
    if not os.environ.get("BRSM_WIN_DIR"):
        skip("BRSM_WIN_DIR is not set")


def deadline(seconds):
    """A deadline in seconds, stretched for the side the test runs on."""
    return seconds * SLOWDOWN


def wine():
    """The Wine loader of the test's side."""
    return os.environ.get("BRSM_WINE", "/usr/lib/wine/wine64")


def binary(relative):
    """Path of a built Windows file, relative to the test's build tree."""
    path = os.path.join(os.environ["BRSM_WIN_DIR"], relative)
    if not os.path.exists(path):
        raise FileNotFoundError("not built: " + path)
    return path


def fixture(name):
    return binary(os.path.join("tests", "fixtures", name))


def winpath(path):
    """The Windows path Wine gives a Linux path (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def ansi_encoding():
    """Python's name for Wine's ANSI code page, which follows the Unix locale."""
    for var in ("LC_ALL", "LC_CTYPE", "LANG"):
        value = os.environ.get(var)
        if value:
            return "cp1251" if value.startswith(("bg_", "ru_", "uk_", "sr_", "mk_", "be_")) else "cp1252"
    return "cp1252"


def wine_env(extra=None):
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    if extra:
        env.update(extra)
    return env


def start(exe, *args, env=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
          stdin=subprocess.DEVNULL):
    """Starts a Windows program in the background; returns the Popen (output as bytes)."""
    return subprocess.Popen([wine(), exe, *map(str, args)], env=wine_env(env),
                            stdin=stdin, stdout=stdout, stderr=stderr)


def finish(proc, timeout=30):
    """Waits for a background program to end (killing it after the deadline); its exit code."""
    try:
        proc.wait(timeout=deadline(timeout) + WINE_START_SECONDS)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise AssertionError("program did not end in time: %r" % (proc.args,))
    return proc.returncode


def run(exe, *args, timeout=60, env=None):
    """Runs a Windows program to its end; CompletedProcess with stdout and stderr as text in
    the ANSI code page. Raises AssertionError when it outlives the deadline."""
    # The output goes through files, not pipes: a Wine process that the program happens to start
    # (the desktop, when it is the first to need one) inherits them and would hold a pipe open
    # long after the program has ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run([wine(), exe, *map(str, args)], env=wine_env(env),
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=deadline(timeout) + WINE_START_SECONDS)
        except subprocess.TimeoutExpired as e:
            raise AssertionError("program did not end in time: %r" % (e.cmd,))
        enc = ansi_encoding()
        out.seek(0)
        err.seek(0)
        done.stdout = out.read().decode(enc, "replace")
        done.stderr = err.read().decode(enc, "replace")
    return done


class LineFollower:
    """Collects the output lines of a background program as they come."""

    def __init__(self, stream, encoding=None):
        self.lines = []
        self._cond = threading.Condition()
        self._encoding = encoding or ansi_encoding()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._cond:
                self.lines.append(raw.decode(self._encoding, "replace").rstrip("\r\n"))
                self._cond.notify_all()

    def wait_line(self, wanted, timeout=10):
        """Waits for a line equal to `wanted` (or for which `wanted(line)` is true)."""
        match = wanted if callable(wanted) else (lambda line: line == wanted)
        end = time.monotonic() + deadline(timeout)
        with self._cond:
            while True:
                for line in self.lines:
                    if match(line):
                        return line
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line %r in %r" % (wanted, self.lines))
                self._cond.wait(left)


def wait_until(probe, timeout=10, interval=0.02, what="condition"):
    """Polls probe() until it returns something true; returns that, or fails at the deadline."""
    end = time.monotonic() + deadline(timeout)
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def write_atomic(path, data):
    """Replaces a file whole (bytes or text in the ANSI code page), so a reader never sees half."""
    if isinstance(data, str):
        data = data.encode(ansi_encoding())
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


# winamp_host ------------------------------------------------------------------------------

def write_playlist(path, entries, current=None):
    """Writes the host's play list whole: entries are (file, title) pairs, as text (ANSI code
    page) or bytes; current is the current index (None: the host's --current holds)."""
    enc = ansi_encoding()
    raw = lambda s: s if isinstance(s, bytes) else s.encode(enc)
    lines = [raw(file) + b"|" + raw(title) for file, title in entries]
    if current is not None:
        lines.append(b"current=%d" % current)
    write_atomic(path, b"\n".join(lines) + b"\n")


def start_host(plugin, playlist=None, *options, env=None):
    """Starts winamp_host.exe on a plug-in (and a play list); returns (Popen, LineFollower of
    its event lines). Create PLAYLIST.config to have it call Config."""
    args = list(options) + [plugin] + ([winpath(playlist)] if playlist else [])
    proc = start(binary(HOST), *args, env=env)
    return proc, LineFollower(proc.stdout)


# uidriver ---------------------------------------------------------------------------------

def escape(text):
    """uidriver's escaping of texts: \\ CR LF TAB as \\\\ \\r \\n \\t."""
    return (text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
            .replace("\t", "\\t"))


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"r": "\r", "n": "\n", "t": "\t"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Seen:
    """A window that uidriver wait found: its caption and (message-box) text, unescaped."""

    def __init__(self, line):
        caption, _, text = line.partition("\t")
        self.caption = unescape(caption)
        self.text = unescape(text)

    def __repr__(self):
        return "Seen(%r, %r)" % (self.caption, self.text)


def uidriver(*args, timeout=10):
    """Runs uidriver with the given arguments (and --timeout where it applies)."""
    args = list(map(str, args))
    if args and args[0] in ("wait", "info", "click", "key", "capture", "send", "browse", "items",
                            "select", "rows", "dblclick"):
        args += ["--timeout", str(deadline(timeout))]
    return run(binary(UIDRIVER), *args, timeout=timeout + 5)


def wait_window(caption, cls=None, contains=None, timeout=10, press=None, close=False,
                missing_ok=False):
    """Waits for a visible top-level window; presses a button (ok, yes, no, cancel or an id)
    or closes it if asked, and waits until it is gone. Returns a Seen, or None when no window
    came and missing_ok is set; any other failure raises AssertionError."""
    args = ["wait", "--caption", caption]
    if cls:
        args += ["--class", cls]
    if contains:
        args += ["--text-contains", contains]
    if press is not None:
        args += ["--press", press]
    if close:
        args += ["--close"]
    done = uidriver(*args, timeout=timeout)
    lines = done.stdout.splitlines()
    if done.returncode == 1 and not lines and missing_ok:
        return None
    if done.returncode != 0 or not lines:
        raise AssertionError("uidriver %s: exit %d\n%s%s" % (" ".join(args), done.returncode,
                                                             done.stdout, done.stderr))
    return Seen(lines[0])


def wait_box(caption, press=None, **kw):
    """wait_window for a message box."""
    return wait_window(caption, cls=BOX_CLASS, press=press, **kw)


def window_info(caption, cls=None, timeout=10, prefix=False):
    """uidriver info as a dict: hwnd, class, caption, visible, style, exstyle, flags (set of
    names), rect and client and screen (tuples), children (list of dicts with hwnd, parent,
    class, id, enabled, visible, style, rect, local, text). With prefix, the caption starts with
    CAPTION."""
    args = ["info", "--caption-prefix" if prefix else "--caption", caption] + \
        (["--class", cls] if cls else [])
    done = uidriver(*args, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("uidriver info %r: exit %d\n%s" % (caption, done.returncode,
                                                                done.stderr))
    info = {"children": []}
    for line in done.stdout.splitlines():
        kind, *fields = line.split("\t")
        if kind in ("window", "child"):
            item = {}
            for field in fields:
                key, _, value = field.partition("=")
                item[key] = unescape(value)
            for key in ("id", "enabled", "visible"):
                if key in item:
                    item[key] = int(item[key])
            for key in ("rect", "local"):
                if key in item:
                    item[key] = tuple(int(v) for v in item[key].split(","))
            if "style" in item:
                item["style"] = int(item["style"], 16)
            if kind == "window":
                info.update(item)
            else:
                info["children"].append(item)
        elif kind == "visible":
            info["visible"] = fields[0] == "1"
        elif kind == "style":
            info["style"], info["exstyle"] = int(fields[0], 16), int(fields[1], 16)
            info["flags"] = set(fields[2].split()) if len(fields) > 2 else set()
        elif kind in ("rect", "client", "screen"):
            info[kind] = tuple(int(v) for v in fields)
    return info


def click(caption, button=None, id=None, timeout=10):
    """Clicks a child control by its text (e.g. "&Add Song") or id; returns uidriver's exit
    code (0 clicked, 1 no window, 3 no such control or disabled)."""
    args = ["click", "--caption", caption]
    args += ["--button", button] if button is not None else ["--id", str(id)]
    return uidriver(*args, timeout=timeout).returncode


class Picture:
    """Pixels as (red, green, blue), rows from the top."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, left, top, width, height):
        rows = [self.rgb[((top + y) * self.width + left) * 3:((top + y) * self.width + left + width) * 3]
                for y in range(height)]
        return Picture(width, height, b"".join(rows))


def read_bmp(path):
    """A 24-bit uncompressed BMP file (either row order) as a Picture."""
    with open(path, "rb") as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    if data[:2] != b"BM" or int.from_bytes(data[28:30], "little") != 24:
        raise ValueError("not a 24-bit BMP: " + path)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row = y if height < 0 else abs(height) - 1 - y
        bgr = data[offset + row * stride:offset + row * stride + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return Picture(width, abs(height), b"".join(rows))


def capture(caption, path, timeout=10):
    """What the visible window shows in its client area (uidriver capture), as a Picture; the
    BMP stays at path."""
    done = uidriver("capture", "--caption", caption, "--out", winpath(path), timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("uidriver capture %r: exit %d\n%s" % (caption, done.returncode,
                                                                   done.stderr))
    return read_bmp(path)


def send(caption, msg, wparam=0, lparam=0, timeout=10):
    """Sends a message to the visible window and waits until it is handled; uidriver's exit
    code (0 handled, 1 no window or not handled in time)."""
    return uidriver("send", "--caption", caption, "--msg", hex(msg), "--wparam", hex(wparam),
                    "--lparam", hex(lparam), timeout=timeout).returncode
def list_rows(caption, prefix=False, timeout=10, cls=None):
    """The rows of a window's list view: (count, enabled, [(image, selected, text), ...])."""
    done = uidriver("rows", "--caption-prefix" if prefix else "--caption", caption,
                    *(["--class", cls] if cls else []), timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("uidriver rows %r: exit %d\n%s" % (caption, done.returncode,
                                                                done.stderr))
    count, enabled, rows = 0, 0, []
    for line in done.stdout.splitlines():
        kind, *fields = line.split("\t")
        item = dict(f.partition("=")[::2] for f in fields)
        if kind == "list":
            count, enabled = int(item["count"]), int(item["enabled"])
        elif kind == "row":
            rows.append((int(item["image"]), int(item["selected"]), unescape(item["text"])))
    return count, enabled, rows


def double_click_row(caption, row, prefix=False, timeout=10, cls=None):
    """Double-clicks a row of a window's list view; uidriver's exit code."""
    return uidriver("dblclick", "--caption-prefix" if prefix else "--caption", caption,
                    "--row", row, *(["--class", cls] if cls else []), timeout=timeout).returncode


# Checks -------------------------------------------------------------------------------------

class Checks:
    """Collects failed checks so one run reports all of them; exit() ends the test."""

    def __init__(self):
        self.failed = 0

    def check(self, ok, what):
        if not ok:
            self.failed += 1
            print("FAIL:", what, flush=True)
        return ok

    def equal(self, got, want, what):
        return self.check(got == want, "%s: got %r, want %r" % (what, got, want))

    def exit(self):
        print("FAILED: %d check(s)" % self.failed if self.failed else "ok", flush=True)
        sys.exit(1 if self.failed else 0)


# Folder browser, registry, prefix ------------------------------------------------------------

def browse(path=None, cancel=False, title=None, timeout=10):
    """Waits for a folder browser (in any process) and chooses path in it as a user would, then
    presses OK; or presses Cancel. Returns a Seen whose text holds the browser's static texts
    joined by " | "."""
    args = ["browse"] + (["--path", path] if path is not None else []) + \
        (["--cancel"] if cancel else []) + (["--title", title] if title else [])
    done = uidriver(*args, timeout=timeout)
    lines = done.stdout.splitlines()
    if done.returncode != 0 or not lines:
        raise AssertionError("uidriver %s: exit %d\n%s%s" % (" ".join(args), done.returncode,
                                                             done.stdout, done.stderr))
    return Seen(lines[0])


def drive_c():
    """The Linux folder of the prefix's drive C:."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c")


def windows_dir():
    """The Linux folder of the prefix's Windows folder (C:\\windows)."""
    return os.path.join(drive_c(), "windows")


def c_path(*parts):
    """(Linux path, Windows path) of a path below drive C:."""
    return os.path.join(drive_c(), *parts), "C:\\" + "\\".join(parts)


def reg_query(key):
    """`reg query KEY /s` as {key: {value name: (type, data)}}; the default value is named "";
    {} when the key is missing."""
    done = run("reg", "query", key, "/s", timeout=30)
    if done.returncode != 0:
        return {}
    keys, current = {}, None
    for line in done.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = keys.setdefault(line.strip(), {})
            continue
        name, kind, data = (line.strip().split("    ", 2) + ["", ""])[:3]
        if current is not None:
            current["" if name == "(Default)" else name] = (kind, data)
    return keys


def reg_delete(key):
    run("reg", "delete", key, "/f", timeout=30)


def reg_add(key, name=None, data=""):
    """Sets a string value (the default value when name is None), creating the key."""
    args = ["reg", "add", key] + (["/ve"] if name is None else ["/v", name]) + \
        ["/t", "REG_SZ", "/d", data, "/f"]
    done = run(*args, timeout=30)
    if done.returncode != 0:
        raise AssertionError("reg add %s: exit %d %s" % (key, done.returncode, done.stderr))


# Windows folders seen from Linux ----------------------------------------------------------------

def linux_path(path):
    """The Linux path of a Windows path on drive C: or Z:, found as Wine finds it: a name that
    is there as written, else the first that matches it regardless of letter case."""
    drive, _, rest = path.partition(":")
    base = {"c": drive_c(), "z": "/"}[drive.lower()]
    for part in [p for p in rest.split("\\") if p]:
        exact = os.path.join(base, part)
        if not os.path.exists(exact):
            same = [n for n in sorted(os.listdir(base)) if n.lower() == part.lower()]
            exact = os.path.join(base, same[0] if same else part)
        base = exact
    return base


def temp_dir():
    """The Linux folder of the user's temporary folder in the test's prefix (GetTempPath's)."""
    done = run("cmd", "/c", "echo", "%TMP%", timeout=30)
    value = done.stdout.strip()
    if not value or "%" in value:
        done = run("cmd", "/c", "echo", "%TEMP%", timeout=30)
        value = done.stdout.strip()
    return linux_path(value)


class ReadOnly:
    """with ReadOnly(folder): the folder is a read-only bind mount of itself, which stops Wine's
    writes there as the rights of a standard user on Windows do (the tests run as root, whom file
    modes do not stop). Skips the test (exit 77) where mounts are not permitted."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        if subprocess.run(["mount", "--bind", self.folder, self.folder]).returncode:
            skip("cannot bind-mount here")
        if subprocess.run(["mount", "-o", "remount,bind,ro", self.folder]).returncode:
            subprocess.run(["umount", self.folder])
            skip("cannot make a bind mount read-only here")
        return self

    def __exit__(self, *exc):
        # A program still running there keeps the mount busy: it goes once that one ends.
        if subprocess.run(["umount", self.folder]).returncode:
            subprocess.run(["umount", "-l", self.folder], check=True)
        return False
