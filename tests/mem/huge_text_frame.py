#!/usr/bin/env python3
"""huge_text_frame.py BRASMOLT : the MP3 reader's memory stays bounded by a crafted tag.

A file whose ID3v2.3 tag holds a "TIT2" frame that claims FFFFFFFF bytes, followed by 200 MiB of
text, is read with `BRASMOLT info`, a build without sanitizers (their shadow memory hides both
measures). The peak resident size must stay within 1 MiB of the one for a small file, and the
read must succeed under an address-space limit far below the text's size, keeping 64 KiB of it.
A file whose tag is made of millions of tiny text frames must stay within the same bound.
The files live in a temporary folder that is removed at the end.
"""
import json
import os
import resource
import subprocess
import sys
import tempfile

MIB = 1024 * 1024
TEXT = 200 * MIB
KEPT = 64 * 1024
TEXT_BLOCK = (b"crafted title text " * (MIB // 19 + 1))[:MIB]


def tag_header(size):
    return b"ID3\x03\x00\x00" + bytes((size >> s) & 127 for s in (21, 14, 7, 0))


def write_files(folder):
    small = os.path.join(folder, "small.mp3")
    with open(small, "wb") as f:
        f.write(tag_header(20) + b"TIT2" + (10).to_bytes(4, "big") + b"\0\0" + b"\0" + b"t" * 9)
        f.write(b"\xff\xfb\x90\x44" + b"\x11" * 4000)
    huge = os.path.join(folder, "huge.mp3")
    with open(huge, "wb") as f:
        f.write(tag_header(0x0FFFFFFF) + b"TIT2" + b"\xff\xff\xff\xff" + b"\0\0" + b"\0")
        block = TEXT_BLOCK
        for _ in range(TEXT // MIB):
            f.write(block)
    # A tag of some 100 MiB made of tiny text frames, each one kept would cost far more than
    # its 12 bytes.
    frames = os.path.join(folder, "frames.mp3")
    frame = b"TXXX" + (2).to_bytes(4, "big") + b"\0\0" + b"\0x"
    count = 100 * MIB // len(frame)
    with open(frames, "wb") as f:
        f.write(tag_header(count * len(frame)))
        chunk = frame * (MIB // len(frame))
        for _ in range(count // (MIB // len(frame))):
            f.write(chunk)
        f.write(frame * (count % (MIB // len(frame))))
        f.write(b"\xff\xfb\x90\x44" + b"\x11" * 4000)
    return small, huge, frames


def run(cli, path, limit=None):
    """Runs `cli info path`; gives its exit status, its output and its peak resident size."""
    def set_limit():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen([cli, "info", path], stdout=out, stderr=subprocess.DEVNULL,
                             preexec_fn=set_limit)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        return p.returncode, out.read(), usage.ru_maxrss * 1024


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="brsm_mem_") as folder:
        small, huge, frames = write_files(folder)
        rc, out, small_rss = run(cli, small)
        if rc != 0 or json.loads(out)["V2Title"] != "t" * 9:
            failures.append("the small file is not read: %d %r" % (rc, out[:200]))
        rc, out, huge_rss = run(cli, huge)
        print("peak resident size: small file %.1f MiB, 200 MiB text frame %.1f MiB"
              % (small_rss / MIB, huge_rss / MIB))
        if rc != 0:
            failures.append("the huge file ends the reader with status %d" % rc)
        elif len(json.loads(out)["V2Title"]) != KEPT:
            failures.append("the title kept is not 64 KiB: %r" % out[:200])
        if huge_rss > small_rss + MIB:
            failures.append("the huge file needs %.1f MiB more memory"
                            % ((huge_rss - small_rss) / MIB))
        rc, out, frames_rss = run(cli, frames)
        print("peak resident size: 100 MiB of tiny text frames %.1f MiB" % (frames_rss / MIB))
        if rc != 0 or not json.loads(out)["Valid"]:
            failures.append("the file of tiny frames is not read: %d %r" % (rc, out[:200]))
        if frames_rss > small_rss + MIB:
            failures.append("the tiny frames need %.1f MiB more memory"
                            % ((frames_rss - small_rss) / MIB))
        # The limit leaves room for the program and its libraries, far from the 200 MiB of text.
        limit = small_rss * 4 + 32 * MIB
        rc, out, _ = run(cli, huge, limit)
        print("under an address-space limit of %d MiB: status %d" % (limit // MIB, rc))
        if rc != 0:
            failures.append("under the limit the reader ends with status %d" % rc)
        else:
            info = json.loads(out)
            if info["V2Title"] != TEXT_BLOCK[:KEPT].decode() or info["Valid"]:
                failures.append("unexpected record under the limit: %r" % out[:200])
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
