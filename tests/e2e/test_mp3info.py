#!/usr/bin/env python3
"""The MP3 reader of the shipped width: the i686 `brasmolt.exe info` (Win32 ports, x87 play-time
arithmetic, 32-bit sizes) must print byte for byte what the native tool prints, on every file of
the real-world corpus and on the files the cross-check unit test makes with lame and id3v2.

qemu decides which processor the program sees (QEMU_CPU), so each run takes one checksum path:
a model with PCLMULQDQ and SSE4.1 takes the carry-less multiply, one without takes the tables.
`brasmolt info --checksum-method` says which path a run takes.

  test_mp3info.py matches_native   (BRSM_UNIT names the unit test program)
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

# (qemu processor model, the checksum path the reader must take on it)
MODELS = [
    ("Westmere", "carry-less multiply"),  # PCLMULQDQ and SSE4.1, no AVX-512
    ("Penryn", "tables"),                 # SSE4.1 without PCLMULQDQ
]
checks = wh.Checks()


def corpus_dir():
    source = os.environ["BRSM_SOURCE_DIR"]
    shared = os.path.join(source, "..", "shared", "corpus", "mp3")
    return shared if os.path.isdir(shared) else os.path.join(source, "tests", "fuzz", "corpus",
                                                             "mp3info")


def make_files(unit, folder):
    """The cross-check test's files (lame, id3v2), made by that test itself into `folder`."""
    done = subprocess.run([unit, "--gtest_filter=Mp3InfoTools.*", "--gtest_brief=1"],
                          env=dict(os.environ, BRSM_MP3TOOLS_KEEP=folder),
                          capture_output=True, timeout=600)
    if done.returncode != 0:
        raise AssertionError("the cross-check test failed:\n" + done.stdout.decode("latin-1"))


def native(folder, names):
    done = subprocess.run([os.environ["BRSM_CLI"], "info", *names], cwd=folder,
                          capture_output=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError("native brasmolt info: exit %d %r" % (done.returncode, done.stderr))
    return done.stdout


def windows(folder, args, model):
    """brasmolt.exe under the 32-bit Wine on the given processor model: (exit code, stdout)."""
    exe = wh.binary("cli/brasmolt.exe")
    done = subprocess.run([wh.wine(), exe, *args], cwd=folder, stdin=subprocess.DEVNULL,
                          env=wh.wine_env({"QEMU_CPU": model}), capture_output=True,
                          timeout=wh.deadline(120) + wh.WINE_START_SECONDS)
    return done.returncode, done.stdout


def first_difference(want, got):
    a, b = want.split(b"\n"), got.split(b"\n")
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "line %d:\n  native: %r\n  i686:   %r" % (i + 1, x[:400], y[:400])
    return "%d lines against %d" % (len(a), len(b))


@e2e.case(e2e.I686_ONLY)
def matches_native(work):
    if wh.arch() != "i686":
        wh.skip("QEMU_CPU chooses the processor of the 32-bit side only")
    made = os.path.join(work, "made")
    os.mkdir(made)
    make_files(os.environ["BRSM_UNIT"], made)
    groups = [(corpus_dir(), "corpus"), (made, "cross-check files")]
    for folder, what in groups:
        names = sorted(n for n in os.listdir(folder)
                       if os.path.isfile(os.path.join(folder, n)))
        checks.check(len(names) >= 10, "%s: %d files in %s" % (what, len(names), folder))
        want = native(folder, names)
        for model, method in MODELS:
            code, got = windows(folder, ["info", "--checksum-method"], model)
            checks.equal((code, got.decode("latin-1").strip()), (0, method),
                         "%s: the checksum path" % model)
            code, got = windows(folder, ["info", *names], model)
            checks.equal(code, 0, "%s, %s: exit code" % (what, model))
            if checks.check(got == want, "%s, %s: output differs from the native tool's"
                            % (what, model)):
                print("%s, %s: %d files, %d bytes alike" % (what, model, len(names),
                                                            len(want)), flush=True)
            else:
                print(first_difference(want, got), flush=True)


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    with tempfile.TemporaryDirectory() as work:
        run(work)
    checks.exit()
