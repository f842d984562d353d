"""The end-to-end cases, listed once: in the script that runs them.

A case is a function of one scratch folder, marked where it is defined:

    @e2e.case()                 # runs on both sides
    def twice(work): ...
    @e2e.case(e2e.I686_ONLY)    # the 32-bit side only (long waits, what only it can show)
    def countdown(work): ...

Its test is e2e.<side>.<group>.<function>, the group being the script's name without "test_"
(test_about.py: about); a case named "" is the group's own (e2e.<side>.<group>). At the end of
the script:

    if __name__ == "__main__":
        run = e2e.chosen()          # answers --list, or the case that the command line names
        wh.require_wine()
        ...
        run(work)

CMake registers the cases at configure time from `test_x.py --list` (e2e.cmake): one line per
case, its test name, its sides and the argument that runs it. `e2ecases.py check LIST DIR`
compares the cases of every script in DIR with the list CMake registered, so a case that a stale
build tree would not run fails the suite.
"""

import os
import subprocess
import sys

BOTH = ("i686", "x86_64")
I686_ONLY = ("i686",)
X86_64_ONLY = ("x86_64",)
# Run by hand only (for instance to redraw a picture of the documentation): never registered.
MANUAL = ()

_CASES = {}  # case name -> (function, sides), in the order of definition


def case(sides=BOTH, name=None):
    def mark(function):
        key = function.__name__ if name is None else name
        if key in _CASES:
            raise ValueError("case %r is defined twice" % key)
        _CASES[key] = (function, sides)
        return function
    return mark


def group(script=None):
    base = os.path.splitext(os.path.basename(script or sys.argv[0]))[0]
    return base[len("test_"):] if base.startswith("test_") else base


def side_word(sides):
    return "both" if set(sides) == set(BOTH) else sides[0]


def listing(script=None):
    """The registered cases as `--list` prints them: "NAME SIDES [ARGUMENT]" each."""
    lines = []
    for key, (_, sides) in _CASES.items():
        if not sides:
            continue
        name = group(script) + ("." + key if key else "")
        lines.append(" ".join([name, side_word(sides)] + ([key] if key else [])))
    return lines


def chosen(argv=None):
    """The function of the case the command line names (no argument: the group's own case).
    --list prints the cases and ends the script; an unknown name ends it with exit code 2."""
    args = sys.argv[1:] if argv is None else argv
    if args[:1] == ["--list"]:
        for line in listing():
            print(line)
        sys.exit(0)
    key = args[0] if args else ""
    if key not in _CASES:
        sys.stderr.write("%s: no case %r; the cases: %s\n"
                         % (os.path.basename(sys.argv[0]), key, ", ".join(_CASES)))
        sys.exit(2)
    return _CASES[key][0]


def check(registered_file, folder):
    """Compares the cases of every test_*.py in folder with those CMake registered; 0 when they
    are the same."""
    with open(registered_file) as f:
        registered = {l.strip() for l in f if l.strip()}
    listed = set()
    for name in sorted(os.listdir(folder)):
        if not (name.startswith("test_") and name.endswith(".py")):
            continue
        done = subprocess.run([sys.executable, os.path.join(folder, name), "--list"],
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            print("%s --list failed (exit %d):\n%s" % (name, done.returncode, done.stderr))
            return 1
        listed.update(l.strip() for l in done.stdout.splitlines() if l.strip())
    for line in sorted(listed - registered):
        print("not registered (configure again): " + line)
    for line in sorted(registered - listed):
        print("registered, no longer a case: " + line)
    print("%d cases listed, %d registered" % (len(listed), len(registered)))
    return 0 if listed == registered else 1


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "check":
        sys.stderr.write("usage: e2ecases.py check REGISTERED_LIST FOLDER\n")
        sys.exit(2)
    sys.exit(check(sys.argv[2], sys.argv[3]))
