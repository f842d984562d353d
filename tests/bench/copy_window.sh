#!/usr/bin/env bash
# The copy manager's real window under wine64 (see tests/bench/win/copy_window_bench.cpp): a run
# over many small songs against a loop of CopyFileA + FlushFileBuffers and against the floor of a
# copy that never leaves a part of a song under its name (temporary file, flush, rename), a run
# over many missing entries, and how long the window kept a message waiting meanwhile. Arguments: SONGS (default
# 2000), MISSING (default 10000), SONG_KB (default 64), ROUNDS (default 3).
set -euo pipefail
: "${BRSM_WIN64_DIR:?}"
bench="$BRSM_WIN64_DIR/tests/bench/win/copy_window_bench.exe"
plugin="$BRSM_WIN64_DIR/win32/vis_brsm.dll"
work=$(mktemp -d "${BENCH_TMP:-$HOME}/brsm-copywin-bench.XXXXXX")
. "$(dirname "$0")/wine_prefix.bash"
w() { echo "Z:${1//\//\\}"; }
echo "Wine figures (wine64 $("$wine" --version 2>/dev/null || true)):"
timeout "${BRSM_BENCH_TIMEOUT:-3600}" "$wine" "$bench" "$(w "$plugin")" "$(w "$work")" \
  "${1:-2000}" "${2:-10000}" "${3:-64}" "${4:-3}"
