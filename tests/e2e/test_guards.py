#!/usr/bin/env python3
"""The plug-in's guards under Wine: guard_probe.dll, built on the guards of the plug-in's exports,
module functions and window procedures, fails on purpose in each of them.

  test_guards.py catch   an export, a module function and a window handler that raise: each
                         error is shown in a stop box with its kind and its message, and the
                         caller goes on (the next call works, the window still answers, the
                         host ends the plug-in as usual)
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

checks = wh.Checks()
TIMEOUT = 30
PROBE = "guard probe"
APP_ERROR = "Application Error"
PING = 0x8000  # WM_APP: the probe window answers 42 plus its failed clicks


# Both widths: each unwinds exceptions its own way.
@e2e.case()
def catch(work):
    probe = wh.fixture("guard_probe.dll")

    # An export whose first call raises: the box, the fallback result, then a call that works.
    caller = wh.start(wh.fixture("call_install_directory.exe"), wh.winpath(probe), 2)
    box = wh.wait_box(APP_ERROR, press="ok", timeout=TIMEOUT + wh.WINE_START_SECONDS)
    checks.equal(box.text, "Error: the probe has no folder to give", "the export's error box")
    checks.equal(wh.finish(caller), 0, "the caller ends normally")
    out = caller.stdout.read().decode(wh.ansi_encoding()).splitlines()
    checks.equal(out, ["text=", "again=", "text=C:\\probe", "again=C:\\probe"],
                 "the failed call gives the empty text, the next one its folder")

    # A module function that raises, inside the host: the box, and the host goes on.
    host, lines = wh.start_host(probe, None, "--config", "--max-seconds", "300")
    try:
        lines.wait_line("init 0", timeout=TIMEOUT + wh.WINE_START_SECONDS)
        box = wh.wait_box(APP_ERROR, press="ok", timeout=TIMEOUT)
        checks.equal(box.text, "Error: the probe's configure failed", "Config's error box")
        lines.wait_line("config done", timeout=TIMEOUT)
        checks.equal(wh.send(PROBE, PING, timeout=TIMEOUT), 0, "the window answers after Config")

        # A window handler that raises: the box under the window's caption, the message counted
        # as handled, and the window goes on answering; twice, the guard is not spent.
        for failed in (1, 2):
            checks.equal(wh.click(PROBE, button="Fail", timeout=TIMEOUT), 0, "click Fail")
            box = wh.wait_box(PROBE, press="ok", timeout=TIMEOUT)
            checks.equal(box.text, "File error: Unable to write to C:\\probe\\mp3pl.qsl",
                         "the handler's error box")
            ping = wh.uidriver("send", "--caption", PROBE, "--msg", hex(PING), timeout=TIMEOUT)
            checks.equal((ping.returncode, ping.stdout.strip()), (0, str(42 + failed)),
                         "the window answers after %d failed click(s)" % failed)

        wh.wait_window(PROBE, close=True, timeout=TIMEOUT)
        lines.wait_line("render 1", timeout=TIMEOUT)
        lines.wait_line("unloaded", timeout=TIMEOUT)
        checks.equal(wh.finish(host), 0, "host exit code")
        checks.equal([l for l in lines.lines if l.startswith("config")], ["config", "config done"],
                     "Config called once and returned")
    finally:
        if host.poll() is None:
            host.kill()
        host.wait()


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
