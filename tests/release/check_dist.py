#!/usr/bin/env python3
"""check_dist.py DIST I686_DIR TOOL: what a Windows user downloads from DIST.

One zip, brasmolt-VERSION-win32.zip with the version that TOOL --version prints, holds the
launcher, the plug-in library and the terminal tool exactly as the i686 build made them, and
README.txt for Windows users: CRLF line ends, the same version. DIST holds the same four files
beside the zip.
"""
import pathlib
import re
import subprocess
import sys
import zipfile

dist, i686, tool = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
failed = False


def check(what, ok, detail=""):
    global failed
    print(("ok   " if ok else "FAIL ") + what + (f" ({detail})" if detail and not ok else ""))
    failed |= not ok


version_line = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
m = re.fullmatch(r"brasmolt (\d+\.\d+\.\d+)\n", version_line)
if not m:
    sys.exit(f"FAIL {tool} --version printed {version_line!r}")
version = m.group(1)

zips = sorted(p.name for p in dist.glob("brasmolt-*.zip"))
name = f"brasmolt-{version}-win32.zip"
check(f"dist/ holds one zip, {name}", zips == [name], f"found {zips}; run scripts/build.sh")
if name not in zips:
    sys.exit(1)

built = {
    "brasmoltv20.exe": i686 / "win32" / "brasmoltv20.exe",
    "vis_brsm.dll": i686 / "win32" / "vis_brsm.dll",
    "brasmolt.exe": i686 / "cli" / "brasmolt.exe",
}
with zipfile.ZipFile(dist / name) as z:
    names = sorted(z.namelist())
    check("the zip holds the three programs and README.txt",
          names == sorted([*built, "README.txt"]), str(names))
    check("the zip reads back without an error", z.testzip() is None)
    for file, path in built.items():
        if file in names:
            data = z.read(file)
            check(f"{file} in the zip is the i686 build's", data == path.read_bytes())
            check(f"{file} beside the zip is the same", (dist / file).read_bytes() == data)
    if "README.txt" in names:
        readme = z.read("README.txt")
        check("README.txt beside the zip is the same", (dist / "README.txt").read_bytes() == readme)
        lines = readme.split(b"\r\n")
        check("README.txt has CRLF line ends only", readme.endswith(b"\r\n") and
              not any(b"\n" in l or b"\r" in l for l in lines))
        check(f"README.txt carries the version {version}",
              readme.startswith(f"brasmolt {version} for Windows\r\n".encode()))
        check("README.txt holds no placeholder", b"@" not in readme)
sys.exit(1 if failed else 0)
