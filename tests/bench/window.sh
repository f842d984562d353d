#!/usr/bin/env bash
# The main window at a user's scale under wine64, in a host of its own (see
# tests/bench/win/window_bench.cpp): the host's CPU with the window open against a plug-in whose
# Render returns at once, and New PlayList, Add Song, Delete Song and the erase of entries gone on
# large compilations, each against the core's refresh alone. Arguments: SECONDS of the CPU
# measure (default 30) and the LARGEST compilation (default 50000).
set -euo pipefail
: "${BRSM_WIN64_DIR:?}"
bench="$BRSM_WIN64_DIR/tests/bench/win/window_bench.exe"
plugin="$BRSM_WIN64_DIR/win32/vis_brsm.dll"
idle="$BRSM_WIN64_DIR/tests/fixtures/vis_idle.dll"
work=$(mktemp -d)
. "$(dirname "$0")/wine_prefix.bash"
w() { echo "Z:${1//\//\\}"; }
echo "Wine figures (wine64 $("$wine" --version 2>/dev/null || true)):"
# The benchmark gives each of its steps a deadline; this one is for the whole run.
timeout "${BRSM_BENCH_TIMEOUT:-5400}" "$wine" "$bench" "$(w "$plugin")" "$(w "$idle")" "$(w "$work")" "${1:-30}" "${2:-50000}"
