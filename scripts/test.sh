#!/usr/bin/env bash
# The whole test suite from a clean clone: set-up, build, then native unit tests, short fuzz
# runs, static checks of the shipped binaries and the Wine end-to-end tests, in one CTest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
# Code page 1251 for the Windows programs, as on the systems the plug-in was made for.
export LC_ALL=bg_BG.UTF-8
xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/wine-session.sh \
  ctest --test-dir build/native --output-on-failure -j2
