#!/usr/bin/env python3
"""hostile_lists.py BRASMOLT : peak memory of `ls` and `import` on lists from others.

A play list whose entry has a section name of 100 MiB is listed with `BRASMOLT ls`, and an M3U
whose #EXTINF title is 100 MiB long is imported with `BRASMOLT import`, a build without
sanitizers. The peak resident size of each must stay within a small multiple of the file's size
(over the tool's size for a small list), and the imported title is cut to 2,047 bytes.
"""
import os
import subprocess
import sys
import tempfile

MIB = 1024 * 1024
HUGE = 100 * MIB
# The bounds, in times the file's size. ls holds the file, its parse (the name and its lower-case
# index key) and the listing's copy of the name: about 6x today. import keeps 2,047 bytes of the
# title: about 1.2x.
LS_FACTOR = 8
IMPORT_FACTOR = 4


def write_repeated(f, byte, count):
    """Writes count copies of a byte in blocks: this process stays small, and so does the
    resident size that a child starts with."""
    block = byte * MIB
    for _ in range(count // MIB):
        f.write(block)
    f.write(byte * (count % MIB))


def run(cli, args, cwd):
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([cli] + args, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                             env=dict(os.environ, LC_ALL="C"))
        _, status, usage = os.wait4(p.pid, 0)
        return os.waitstatus_to_exitcode(status), usage.ru_maxrss * 1024


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="brsm_mem_") as root:
        music = os.path.join(root, "music")
        os.makedirs(music)
        with open(os.path.join(music, "a.mp3"), "wb") as f:
            f.write(b"\xff\xfb\x90\x44" + b"\x55" * 413)
        header = b"[Main]\r\nTimeCreation=1:00:00\r\nDateCreation=16.12.2026\r\n"
        entry = b"title=a\r\npln=0\r\nfile=" + music.encode() + b"/a.mp3\r\nsize=417\r\ntime=0\r\n"
        for name, section in (("small", 9), ("huge", HUGE)):
            os.makedirs(os.path.join(root, name))
            with open(os.path.join(root, name, "mp3pl.qsl"), "wb") as f:
                f.write(header + b"[")
                write_repeated(f, b"s", section)
                f.write(b"]\r\n" + entry)
        rc, small_rss = run(cli, ["ls", "small"], root)
        if rc != 0:
            failures.append("ls of a small play list failed: %d" % rc)
        rc, huge_rss = run(cli, ["ls", "huge"], root)
        print("ls: peak resident size %.1f MiB for a small play list, %.1f MiB for a section "
              "name of 100 MiB (%.1fx the file)" % (small_rss / MIB, huge_rss / MIB,
                                                    (huge_rss - small_rss) / HUGE))
        if rc != 0:
            failures.append("ls of the huge section name failed: %d" % rc)
        if huge_rss > small_rss + LS_FACTOR * HUGE:
            failures.append("ls takes more than %dx the file's size" % LS_FACTOR)

        for name, title in (("small.m3u", 1), ("huge.m3u", HUGE)):
            with open(os.path.join(root, name), "wb") as f:
                f.write(b"#EXTINF:1,")
                write_repeated(f, b"t", title)
                f.write(b"\nmusic/a.mp3\n")
        os.makedirs(os.path.join(root, "c1"))
        os.makedirs(os.path.join(root, "c2"))
        rc, small_rss = run(cli, ["import", "c1", "small.m3u"], root)
        if rc != 0:
            failures.append("import of a small list failed: %d" % rc)
        rc, huge_rss = run(cli, ["import", "c2", "huge.m3u"], root)
        print("import: peak resident size %.1f MiB for a small list, %.1f MiB for a title of "
              "100 MiB (%.1fx the file)" % (small_rss / MIB, huge_rss / MIB,
                                             (huge_rss - small_rss) / HUGE))
        if rc != 0:
            failures.append("import of the huge title failed: %d" % rc)
        if huge_rss > small_rss + IMPORT_FACTOR * HUGE:
            failures.append("import takes more than %dx the file's size" % IMPORT_FACTOR)
        with open(os.path.join(root, "c2", "mp3pl.qsl"), "rb") as f:
            titles = [l for l in f.read().split(b"\r\n") if l.startswith(b"title=")]
        if titles != [b"title=" + b"t" * 2047]:
            failures.append("the title is not cut to 2,047 bytes: %r" % [len(t) for t in titles])
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
