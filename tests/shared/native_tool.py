#!/usr/bin/env python3
"""Several programs on one compilation, with the Linux tool (built without sanitizers): real
processes at once, hand-edited lists, links and files that only look like ours.

  native_tool.py TOOL [CASE...]

  at_once        twenty `add` at once, three rounds: every entry kept, every exit 0; the time of
                 the slowest add against one add alone (what the lock made it wait)
  race           two `add` loops and an `rm` loop on one list: it ends with exactly the adds
                 reported and without the removals reported
  lock_held      another program holds the play list's lock: `add` waits, then writes once it is
                 let go
  same_names     sections whose names differ in letter case: ls, copy, rm 2 and prune each take
                 the section meant
  linked_list    a play list that is a symbolic link stays one; its file gets the entries
  moved_folder   the compilation folder moved away and replaced by a link while a copy runs:
                 every copy goes into the folder the run opened
  linked_copy    --skip-identical takes a link in the folder for no copy
  long_path      a path the play list cannot hold whole is refused by add and import, by name
  out_of_memory  ls with too little memory: exit 1, said so, the list as it was
  m3u_edited     copy --m3u while another program edits the list: the M3U holds the copies the
                 run made, with their entries as the run read them
  code_page      a list that records code page 1251: read in it by default; a command that
                 writes refuses another --codepage, and prune erases nothing that is there
"""

import fcntl
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

TOOL = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def run(*args, env=None, stdin=None):
    e = dict(os.environ, LC_ALL="C.UTF-8")
    if env:
        e.update(env)
    return subprocess.run([TOOL, *args], capture_output=True, env=e, stdin=stdin,
                          timeout=300)


def songs(folder, names, size=3000):
    os.makedirs(folder, exist_ok=True)
    out = []
    for n in names:
        p = os.path.join(folder, n)
        with open(p, "wb") as f:
            f.write(os.urandom(size))
        out.append(p)
    return out


def files_listed(playlist):
    """The "file" values of the list, in order (an independent reader)."""
    if not os.path.exists(playlist):
        return []
    text = open(playlist, "rb").read().decode("latin-1")
    return [line[5:] for line in text.split("\r\n") if line.startswith("file=")]


def lock(path):
    """Holds the lock of a play list's lock file as another program does; the file object."""
    f = open(path, "a+b")
    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
    return f


def at_once(work):
    music = songs(os.path.join(work, "music"), ["s%02d.mp3" % i for i in range(20)])
    comp = os.path.join(work, "comp")
    os.makedirs(comp)
    t = time.monotonic()
    single = run("add", os.path.join(work, "one"), music[0])
    alone = time.monotonic() - t
    check(single.returncode == 0, "one add alone")
    for rnd in range(1, 4):
        shutil.rmtree(comp)
        os.makedirs(comp)
        run("new", comp)
        procs, starts, ends = [], {}, {}

        def one(i):
            starts[i] = time.monotonic()
            r = run("add", comp, music[i])
            ends[i] = time.monotonic()
            return r

        results = [None] * 20
        threads = [threading.Thread(target=lambda i=i: results.__setitem__(i, one(i)))
                   for i in range(20)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
        kept = files_listed(os.path.join(comp, "mp3pl.qsl"))
        longest = max(ends[i] - starts[i] for i in range(20))
        print("round %d: %d of 20 kept; exits %s; slowest add %.0f ms, one add alone %.0f ms"
              % (rnd, len(set(kept) & set(music)), sorted({r.returncode for r in results}),
                 longest * 1000, alone * 1000))
        check(sorted(kept) == sorted(music), "round %d keeps every entry, each once" % rnd)
        check(all(r.returncode == 0 for r in results), "round %d: every add exits 0" % rnd)
        check(sorted(os.listdir(comp)) == ["mp3pl.qsl", "mp3pl.qsl.lock"],
              "round %d leaves the list and its lock file alone" % rnd)


def race(work, seconds=8):
    comp = os.path.join(work, "comp")
    run("new", comp)
    pools = [songs(os.path.join(work, "m%d" % k), ["a%03d.mp3" % i for i in range(400)], 500)
             for k in range(2)]
    added, removed, lock_ = [], [], threading.Lock()
    deadline = time.monotonic() + seconds

    def adder(pool):
        for p in pool:
            if time.monotonic() > deadline:
                return
            if run("add", comp, p).returncode == 0:
                with lock_:
                    added.append(p)

    def remover():
        rng = random.Random(7)
        while time.monotonic() < deadline:
            with lock_:
                candidates = [p for p in added if p not in removed]
            if not candidates:
                time.sleep(0.01)
                continue
            p = rng.choice(candidates)
            if run("rm", comp, p).returncode == 0:
                with lock_:
                    removed.append(p)

    threads = [threading.Thread(target=adder, args=(pool,)) for pool in pools]
    threads.append(threading.Thread(target=remover))
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    left = files_listed(os.path.join(comp, "mp3pl.qsl"))
    want = sorted(set(added) - set(removed))
    print("race: %d adds and %d removals reported; %d entries left, %d wanted"
          % (len(added), len(removed), len(left), len(want)))
    check(sorted(left) == want, "the list holds the adds reported, without the removals")
    check(len(left) == len(set(left)), "no entry twice")


def lock_held(work):
    comp = os.path.join(work, "comp")
    run("new", comp)
    song = songs(os.path.join(work, "music"), ["a.mp3"])[0]
    held = lock(os.path.join(comp, "mp3pl.qsl.lock"))
    proc = subprocess.Popen([TOOL, "add", comp, song], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    time.sleep(1.5)
    check(proc.poll() is None and files_listed(os.path.join(comp, "mp3pl.qsl")) == [],
          "add waits while another program holds the lock")
    t = time.monotonic()
    held.close()
    out, err = proc.communicate(timeout=60)
    print("lock_held: add ended %.0f ms after the lock was let go" % ((time.monotonic() - t) * 1000))
    check(proc.returncode == 0 and files_listed(os.path.join(comp, "mp3pl.qsl")) == [song],
          "then it writes its entry and exits 0")


def same_names(work):
    music = songs(os.path.join(work, "music"), ["a.mp3", "b.mp3", "c.mp3"])
    comp = os.path.join(work, "comp")
    os.makedirs(comp)
    text = ("[Main]\r\nTimeCreation=1\r\n"
            "[First]\r\ntitle=A\r\nfile=%s\r\n[first]\r\ntitle=B\r\nfile=%s\r\n"
            "[Other]\r\ntitle=C\r\nfile=%s\r\n" % tuple(music))
    playlist = os.path.join(comp, "mp3pl.qsl")
    open(playlist, "wb").write(text.encode())
    ls = run("ls", comp).stdout.decode().splitlines()
    check([line.split("\t")[:3] for line in ls[:3]] ==
          [["1", "A", "First"], ["2", "B", "first"], ["3", "C", "Other"]],
          "ls shows each section with its own keys: %r" % ls[:3])
    r = run("copy", comp)
    check(r.returncode == 0 and sorted(os.listdir(comp)) ==
          ["a.mp3", "b.mp3", "c.mp3", "mp3pl.qsl"], "copy copies both files of the name")
    r = run("rm", comp, "2")
    check(r.returncode == 0 and files_listed(playlist) == [music[0], music[2]],
          "rm 2 erases the second section of the name alone")
    open(playlist, "wb").write(text.encode())
    os.remove(music[0])
    r = run("prune", comp, "--yes")
    check(r.returncode == 0 and files_listed(playlist) == music[1:],
          "prune erases the section whose file is gone, not the other of its name")


def linked_list(work):
    real = os.path.join(work, "lists")
    os.makedirs(real)
    comp = os.path.join(work, "comp")
    run("new", real)
    os.makedirs(comp)
    os.symlink(os.path.join(real, "mp3pl.qsl"), os.path.join(comp, "mp3pl.qsl"))
    song = songs(os.path.join(work, "music"), ["a.mp3"])[0]
    r = run("add", comp, song)
    check(r.returncode == 0, "add through the link")
    check(os.path.islink(os.path.join(comp, "mp3pl.qsl")), "the play list is still a link")
    check(files_listed(os.path.join(real, "mp3pl.qsl")) == [song], "its file got the entry")
    check(os.path.exists(os.path.join(real, "mp3pl.qsl.lock")) and
          not os.path.exists(os.path.join(comp, "mp3pl.qsl.lock")),
          "the lock file lies beside the file the link leads to")


def moved_folder(work):
    music = songs(os.path.join(work, "music"), ["s%03d.mp3" % i for i in range(120)], 200000)
    comp, elsewhere = os.path.join(work, "comp"), os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    for m in music:
        run("add", comp, m)
    proc = subprocess.Popen([TOOL, "copy", comp], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not os.path.exists(os.path.join(comp, "s000.mp3")) and time.monotonic() < deadline:
        time.sleep(0.001)
    os.rename(comp, comp + ".moved")
    os.symlink(elsewhere, comp)
    proc.wait(timeout=300)
    copied = [n for n in os.listdir(comp + ".moved") if n.endswith(".mp3")]
    print("moved_folder: %d copies in the folder the run opened, %d in the link's folder"
          % (len(copied), len(os.listdir(elsewhere))))
    check(proc.returncode == 0, "the run copies every song")
    check(len(copied) == 120 and os.listdir(elsewhere) == [],
          "every copy went into the folder the run opened, none elsewhere")


def linked_copy(work):
    song = songs(os.path.join(work, "music"), ["a.mp3"])[0]
    comp = os.path.join(work, "comp")
    run("add", comp, song)
    os.symlink(song, os.path.join(comp, "a.mp3"))
    r = run("copy", comp, "--skip-identical")
    out = r.stdout.decode()
    check("0 already there" in out, "a link is not a copy already there: %s" % out.strip())
    check(os.path.islink(os.path.join(comp, "a.mp3")) and
          any(re.fullmatch(r"a\(\d+\)\.mp3", n) for n in os.listdir(comp)),
          "the copy gets another name; the link stays")


def long_path(work):
    deep = os.path.join(work, *(["d" * 200] * 11))
    song = songs(deep, ["a.mp3"])[0]
    odd = songs(os.path.join(work, "music"), ["line\nbreak.mp3"])[0]
    comp = os.path.join(work, "comp")
    run("new", comp)
    for path, why in [(song, "longer than 2047 characters"),
                      (odd, "it holds a line break or a NUL character")]:
        r = run("add", comp, path)
        err = r.stderr.decode()
        check(r.returncode == 1 and why in err and "not added" in err,
              "add refuses a path it cannot hold (%s)" % why)
    m3u = os.path.join(work, "list.m3u8")
    open(m3u, "w").write("#EXTM3U\n%s\n" % song)
    r = run("import", comp, m3u)
    check(r.returncode == 1 and "longer than 2047 characters" in r.stderr.decode(),
          "import refuses it too")
    check(files_listed(os.path.join(comp, "mp3pl.qsl")) == [], "nothing stored")
    print("long_path: a path of %d bytes" % len(song))


def out_of_memory(work):
    comp = os.path.join(work, "comp")
    os.makedirs(comp)
    entry = "[%d]\r\ntitle=" + "t" * 2000 + "\r\nfile=/nowhere/%d.mp3\r\n"
    text = "[Main]\r\n" + "".join(entry % (i, i) for i in range(40000))
    playlist = os.path.join(comp, "mp3pl.qsl")
    open(playlist, "w").write(text)
    before = open(playlist, "rb").read()
    r = subprocess.run(["bash", "-c", 'ulimit -v 120000; exec "$0" ls "$1"', TOOL, comp],
                       capture_output=True, timeout=300)
    err = r.stderr.decode()
    check(r.returncode == 1 and "out of memory" in err,
          "ls with too little memory says so and exits 1 (%d, %r)" % (r.returncode, err[-200:]))
    check(open(playlist, "rb").read() == before and sorted(os.listdir(comp)) == ["mp3pl.qsl"],
          "the list as it was")


def m3u_edited(work):
    music = songs(os.path.join(work, "music"), ["a.mp3", "b.mp3", "c.mp3"])
    with open(music[1], "r+b") as f:
        f.truncate(1 << 30)  # sparse: a copy long enough to edit the list meanwhile
    comp = os.path.join(work, "comp")
    for m in music:
        run("add", comp, m)
    proc = subprocess.Popen([TOOL, "copy", comp, "--m3u"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        names = os.listdir(comp)
        if "a.mp3" in names and any(n.startswith("~") for n in names):
            break
        time.sleep(0.001)
    r = run("rm", comp, "1")
    check(r.returncode == 0, "another program erases the first entry meanwhile")
    out, err = proc.communicate(timeout=300)
    m3u = open(os.path.join(comp, "mp3pl.m3u8"), encoding="utf-8", newline="").read().split("\r\n")
    check(m3u[:7] == ["#EXTM3U", "#EXTINF:0,a", "a.mp3", "#EXTINF:0,b", "b.mp3",
                      "#EXTINF:0,c", "c.mp3"], "the M3U lists the three copies: %r" % m3u)


def code_page(work):
    music = os.path.join(work, "music")
    os.makedirs(music)
    name = "\u041a\u0438\u043d\u043e.mp3"  # Cyrillic
    song = os.path.join(music, name)
    open(song, "wb").write(os.urandom(1000))
    comp = os.path.join(work, "comp")
    os.makedirs(comp)
    playlist = os.path.join(comp, "mp3pl.qsl")
    text = ("[Main]\r\nTimeCreation=1\r\nCodePage=1251\r\n[e]\r\ntitle=%s\r\nfile=%s\r\n"
            % (name, song)).encode("cp1251")
    open(playlist, "wb").write(text)
    r = run("ls", comp)
    check(r.returncode == 0 and name in r.stdout.decode() and "gone" not in r.stdout.decode(),
          "ls reads the names in the code page the list records")
    for args in (["prune", comp, "--yes", "--codepage", "1252"],
                 ["add", comp, song, "--codepage", "1252"],
                 ["rm", comp, "1", "--codepage", "1252"]):
        r = run(*args)
        check(r.returncode == 1 and "code page 1251" in r.stderr.decode(),
              "%s refuses another code page than the recorded one" % args[0])
        check(open(playlist, "rb").read() == text, "the list as it was")
    r = run("prune", comp, "--yes")
    check(r.returncode == 0 and open(playlist, "rb").read() == text,
          "prune in the list's own code page finds the file there")
    fresh = os.path.join(work, "fresh")
    run("new", fresh, "--codepage", "1251")
    check(b"CodePage=1251\r\n" in open(os.path.join(fresh, "mp3pl.qsl"), "rb").read(),
          "new records the code page of its names")


CASES = [at_once, race, lock_held, same_names, linked_list, moved_folder, linked_copy, long_path,
         out_of_memory, m3u_edited, code_page]

if __name__ == "__main__":
    wanted = sys.argv[2:]
    for case in CASES:
        if wanted and case.__name__ not in wanted:
            continue
        print("== " + case.__name__, flush=True)
        work = tempfile.mkdtemp(prefix="brsm_shared_")
        try:
            case(work)
        except Exception as e:  # a case that breaks is a failure of its own, the others go on
            check(False, "%s raised %r" % (case.__name__, e))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
