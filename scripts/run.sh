#!/usr/bin/env bash
# The main job: set-up, build the shipping binaries into dist/, and run the launcher under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
echo "dist/:"
ls -l dist/
export LC_ALL=bg_BG.UTF-8
xvfb-run -a -s "-screen 0 1024x768x24" bash scripts/wine-session.sh python3 tools/demo.py "$@"
