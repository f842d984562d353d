#!/usr/bin/env python3
"""Differential test of the INI layer against Windows' private-profile functions (Wine's).

Every case starts from the same file twice: one copy is worked on by `winini` (the Windows
functions, under Wine in the prefix of the test's side, all cases in one script run), the other by
`brsm_testcli ini` (our layer).
After the start and after every write, the same reads run on both copies: the section list, a
set of string reads (matching and missing names, other letter case, blanks around names) and a
whole-number read of each. The results must agree, except where Windows and Wine are known to
differ: there our result must be Windows' (table KNOWN below).

Wine rewrites the whole file on each write, so only what reads return is compared here; that our
writes keep the untouched bytes is a unit test of its own.

  test_ini_diff.py           our side is the native tool (the POSIX ports)
  test_ini_diff.py windows   our side is the Windows tool of the test's build (the Win32 ports),
                             in the same prefix as winini: on i686 the shipped width under the
                             32-bit Wine
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2ecases as e2e  # noqa: E402
import winehelp as wh  # noqa: E402

CRLF = b"\r\n"
A = b'[section1]\r\nname1=val1\r\nname2="val2"\r\nname3\r\nname4=a\r\n[section2]\r\n'
LONG = b"x" * 5000

# Each case: name, the file's bytes (None: no file), the reads (section, key) to compare after each
# step, and the writes: ("set", section, key, value) or ("erase", section).
STD_READS = [
    ("section1", "name1"), ("SECTION1", "NaMe1"), (" section1 ", " name1 "), ("section1", "name2"),
    ("section1", "name3"), ("section1", "name4"), ("section1", "name5"), ("section2", "name1"),
    ("section2", "k"), ("section3", "k"), ("notasection", "name1"), ("", "name1"),
]
STD_WRITES = [
    ("set", "section1", "NAME1", "changed"),
    ("set", "section1", "name5", "new key"),
    ("set", "Section2", "k", "v"),
    ("set", "section3", "k", "  spaced value  "),
    ("erase", "SECTION1"),
    ("erase", "nothere"),
    ("set", "section1", "name1", '"quoted"'),
]

CASES = [
    ("crlf", A, STD_READS, STD_WRITES),
    ("lf", A.replace(CRLF, b"\n"), STD_READS, STD_WRITES),
    ("cr", A.replace(CRLF, b"\r"), STD_READS, STD_WRITES),
    ("no_final_line_end", A + b"[section3]\r\nk=last", STD_READS, STD_WRITES),
    ("no_final_line_end_key", b"[section1]\r\nname1=val1", STD_READS, STD_WRITES),
    ("blanks", b"\r\n\r\n  [ section1 ]  \r\n\r\n   name1   =   val1   \r\n\tname2\t=\t\"val2\"\t\r\n"
               b"\r\n\r\n[section2]\r\n\r\n  k  =  \r\n\r\n", STD_READS, STD_WRITES),
    ("comments", b";comment\r\n[section1]\r\n;name1=hidden\r\nname1=val1\r\n# name4=x\r\nname3\r\n"
                 b"name4 a\r\n[section2]\r\n; k=v\r\n", STD_READS + [(  "section1", ";name1")],
     STD_WRITES),
    ("duplicates", b"[section1]\r\nname1=first\r\nname1=second\r\n[section2]\r\nk=s2\r\n"
                   b"[SECTION1]\r\nname1=third\r\nname5=in_second_copy\r\n[section2]\r\nk=s2b\r\n",
     STD_READS, STD_WRITES + [("erase", "section1"), ("erase", "section1")]),
    ("long_lines", b"[section1]\r\nname1=" + LONG + b"\r\nname2=" + b"y" * 2047 + b"\r\nname4=" +
                   b"z" * 2048 + b"\r\n[" + b"s" * 3000 + b"]\r\nk=v\r\n[section2]\r\n" +
                   b"k" * 3000 + b"=longkey\r\n",
     STD_READS + [("s" * 3000, "k"), ("section2", "k" * 3000)],
     STD_WRITES + [("set", "section2", "k", "w" * 3000)]),
    ("high_bytes", b"[section1]\r\nname1=caf\xe9 \xe0 la cr\xe8me\r\nnam\xe92=\xff\xfe\r\n"
                   b"[s\xe9ction2]\r\nk=\xc0\xc1\r\n",
     STD_READS + [("section1", "nam\xe92"), ("s\xe9ction2", "k")],
     STD_WRITES + [("set", "s\xe9ction2", "\xe9", "\xe0\xe9\xe8"), ("set", "\xc9t\xe9", "k", "\xfc")]),
    ("nul_bytes", b"[section1]\r\nname1=va\x00l1\r\nna\x00me2=x\r\nname4=a\r\n[sec\x00tion2]\r\nk=v\r\n"
                  b"[section2]\r\nk=v2\r\n", STD_READS, STD_WRITES),
    ("non_key_before_key", b"[section1]\r\nname1\r\nname1=after\r\nNAME2 = x\r\nname2=y\r\n",
     STD_READS, STD_WRITES),
    ("empty_file", b"", STD_READS, STD_WRITES),
    ("missing_file", None, STD_READS, STD_WRITES),
    ("data_before_first_section", b"Data \x00 before \x00 first \x00 section\r\nname1=pre\r\n" + A,
     STD_READS, STD_WRITES),
    ("quotes", b"[section1]\r\nname1='single'\r\nname2=\"\"\r\nname3=\"open\r\nname4=\"mixed'\r\n"
               b"name5=\" inner \"\r\n[section2]\r\nk=\"\r\n",
     STD_READS, STD_WRITES),
    ("numbers", b"[n]\r\na=0x1F\r\nb=$ff\r\nc=-5\r\nd=+7\r\ne=12abc\r\nf=2147483648\r\n"
                b"g=-2147483648\r\nh=0xFFFFFFFF\r\ni=0x100000000\r\nj=  42  \r\nk=4 2\r\nl=\r\n"
                b"m=-0x10\r\nn=0x\r\no=\"17\"\r\np=0X7fffffff\r\nq=$\r\n",
     [("n", c) for c in "abcdefghijklmnopq"], [("set", "n", "a", "-1"), ("set", "n", "z", "0x10")]),
    ("utf8_bom", b"\xef\xbb\xbf" + A, STD_READS, STD_WRITES),
    ("brackets", b"[section1]extra]\r\nname1=v\r\n[section1] after\r\nname1=v2\r\n[noclose\r\n"
                 b"name4=a\r\n[a=b]\r\nk=v\r\n",
     STD_READS + [("section1]extra", "name1"), ("a=b", "k")], STD_WRITES),
    ("empty_names", b"\r\nname1=val_no_section\r\n[]\r\nname1=val_e_section\r\n[section1]\r\n"
                    b"=val_no_key\r\n[section2]\r\n",
     STD_READS + [("section1", "")], STD_WRITES),
    ("playlist", b"[Main]\r\nTimeCreation=21:07:30\r\nDateCreation=15.12.2024\r\n"
                 b"[21:07:3545]\r\ntitle=Artist - Song\r\npln=4\r\nfile=C:\\Music\\a.mp3\r\n"
                 b"size=4000000\r\ntime=240\r\n[21:08:01199]\r\ntitle=Other\r\npln=0\r\n"
                 b"file=C:\\Music\\b.mp3\r\nsize=3000\r\ntime=0\r\n",
     [("21:07:3545", k) for k in ("title", "pln", "file", "size", "time")] +
     [("21:08:01199", "pln"), ("main", "timecreation")],
     [("set", "9:07:35 PM12", "title", "New"), ("set", "9:07:35 PM12", "pln", "7"),
      ("erase", "21:07:3545"), ("set", "21:08:01199", "time", "99"), ("erase", "Main")]),
]

# Where Windows and Wine differ: (case, section, key) of a string read -> what Windows returns,
# and why. Our layer must give Windows' answer at every step where the two disagree.
KNOWN = {
    # Lines before the first section belong to no section on Windows; the empty section name
    # finds a "[]" section. Wine files those lines under an unnamed section that "" finds.
    ("empty_names", "", "name1"): ("val_e_section", "lines before the first section"),
    ("data_before_first_section", "", "name1"): ("DEF", "lines before the first section"),
    # A line without '=' is not a key (Windows leaves it out of the key list), so it does not hide
    # a later line of that name; Wine files it as a key without a value that gives the default.
    ("non_key_before_key", "section1", "name1"): ("after", "line without '='"),
    ("non_key_before_key", "SECTION1", "NaMe1"): ("after", "line without '='"),
    ("non_key_before_key", " section1 ", " name1 "): ("after", "line without '='"),
}


def escape(b):
    out = []
    for c in b:
        if c < 0x20 or c == 0x5C or c >= 0x7F:
            out.append("\\x%02x" % c)
        else:
            out.append(chr(c))
    return "".join(out)


def tobytes(s):
    return s.encode("latin-1") if isinstance(s, str) else s


def script_field(s):
    return escape(tobytes(s))


def steps_of(case):
    """The operations of a case: (kind, args) with reads after the start and each write."""
    name, data, reads, writes = case
    ops = []

    def probe(step):
        ops.append((step, ("sections",)))
        for sec, key in reads:
            ops.append((step, ("get", sec, key, "DEF")))
            ops.append((step, ("getint", sec, key, "-7")))

    probe(0)
    for i, w in enumerate(writes, 1):
        ops.append((i, w))
        probe(i)
    return ops


def split_results(out):
    """The results of a script run: the lines before each "." line."""
    results, current = [], []
    lines = out.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        if line == ".":
            results.append(current)
            current = []
        else:
            current.append(line)
    return results


class Ours:
    """Our side: the native tool on Linux paths, or the Windows tool under Wine on the Windows
    paths of the same files."""

    def __init__(self, windows):
        self.windows = windows
        self.program = ([wh.wine(), wh.binary("tools/testcli/brsm_testcli.exe")] if windows
                        else [os.environ["BRSM_TESTCLI"]])

    def path(self, path):
        return wh.winpath(path) if self.windows else path

    def run(self, *args, timeout=240):
        cmd = [a.encode() if isinstance(a, str) else a for a in self.program + list(args)]
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=timeout)


def run_ours(ours, path, op):
    p = ours.run("ini", op[0], ours.path(path), *[tobytes(a) for a in op[1:]], timeout=120)
    if op[0] in ("set", "erase"):
        return ["!error"] if p.returncode else []
    if p.returncode:
        return ["!error"]
    text = p.stdout
    lines = text.split(b"\n")
    assert lines[-1] == b"", text
    return [escape(l) for l in lines[:-1]]


def compare_with(windows):
    winini = wh.binary("tools/winini/winini.exe")
    ours = Ours(windows)
    work = tempfile.mkdtemp(prefix="brsm_inidiff_")
    try:
        return compare(wh.wine(), winini, ours, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Cases also run one tool process per operation, to check the tool's plain output. A Windows
# program starts slowly (seconds under emulation), so the Windows tool does that for the first
# operation of each kind at the start and after the first write only.
PER_PROCESS = ("crlf", "playlist")
PER_PROCESS_WINDOWS_STEPS = 1


def per_process(ours, name, step, op, seen):
    if name not in PER_PROCESS:
        return False
    if not ours.windows:
        return True
    if step > PER_PROCESS_WINDOWS_STEPS or (name, step, op[0]) in seen:
        return False
    seen.add((name, step, op[0]))
    return True


def compare(wine, winini, ours_tool, work):
    for d in ("wine", "ours", "cli"):
        os.makedirs(os.path.join(work, d))
    scripts = {"wine": [], "ours": []}
    plan = []  # (case name, step, op, path of the per-process copy or None)
    seen = set()
    for case in CASES:
        name, data = case[0], case[1]
        paths = {d: os.path.join(work, d, name + ".ini") for d in ("wine", "ours", "cli")}
        if data is not None:
            for p in paths.values():
                with open(p, "wb") as f:
                    f.write(data)
        for step, op in steps_of(case):
            for side in scripts:
                path = wh.winpath(paths[side]) if side == "wine" else ours_tool.path(paths[side])
                scripts[side].append("\t".join([op[0], script_field(path)] +
                                                [script_field(a) for a in op[1:]]))
            plan.append((name, step, op,
                         paths["cli"] if per_process(ours_tool, name, step, op, seen) else None))
    results = {}
    for side, lines in scripts.items():
        script_path = os.path.join(work, side + ".txt")
        with open(script_path, "w", encoding="latin-1", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
        if side == "wine":
            cmd = [wine, winini, "script", wh.winpath(script_path)]
            p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        else:
            p = ours_tool.run("ini", "script", ours_tool.path(script_path))
            cmd = ours_tool.program
        if p.returncode:
            print("%s failed: %d %s" % (cmd[0], p.returncode, p.stderr.decode("latin-1")))
            return 1
        results[side] = split_results(p.stdout)
        if len(results[side]) != len(plan):
            print("%s gave %d results for %d operations" % (side, len(results[side]), len(plan)))
            return 1

    failures = known_seen = 0
    for i, (name, step, op, cli_path) in enumerate(plan):
        theirs, ours = results["wine"][i], results["ours"][i]
        where = "%s step %d: %s" % (name, step, " ".join(escape(tobytes(a))[:60] for a in op))
        if cli_path is not None:
            plain = run_ours(ours_tool, cli_path, op)
            if plain != ours:
                failures += 1
                print("TOOL DIFFERS FROM SCRIPT %s\n  script: %s\n  tool: %s" % (where, ours, plain))
        if ours == theirs:
            continue
        known = KNOWN.get((name, op[1], op[2])) if op[0] in ("get", "getint") else None
        if known:
            windows, why = known
            expected = windows if op[0] == "get" else str(
                int(windows) if windows.lstrip("-").isdigit() else int(op[3]))
            if ours == [escape(tobytes(expected))]:
                known_seen += 1
                print("known difference (%s): %s: Wine %s, ours (Windows) %s"
                      % (why, where, theirs, ours))
                continue
        failures += 1
        print("DIFFERENT %s\n  wine: %s\n  ours: %s" % (where, theirs, ours))
    print("%d operations compared over %d files, %d known differences, %d failures"
          % (len(plan), len(CASES), known_seen, failures))
    return 1 if failures else 0


@e2e.case(name="")
def native_tool():
    return compare_with(False)


@e2e.case()
def windows():
    return compare_with(True)


if __name__ == "__main__":
    run = e2e.chosen()
    wh.require_wine()
    sys.exit(run())
