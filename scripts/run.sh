#!/usr/bin/env bash
# The main job: set-up, build the shipping binaries into dist/, and run them under the 32-bit Wine
# (tools/demo.py; the x86_64 build under wine64 where the 32-bit side cannot be set up).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
echo "dist/:"
ls -l dist/
export LC_ALL=bg_BG.UTF-8
xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/wine-session.sh python3 tools/demo.py "$@"
