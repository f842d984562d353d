#!/usr/bin/env bash
# The main window's long commands under wine64: Add Song on a 10 MB song and New PlayList on a
# 1,000-entry play list, each under 100 ms, with no gap of 50 ms or more between two looks at the
# window's messages (see tests/bench/win/plugin_bench.cpp).
set -euo pipefail
: "${BRSM_WIN64_DIR:?}"
bench="$BRSM_WIN64_DIR/tests/bench/win/plugin_bench.exe"
work=$(mktemp -d)
. "$(dirname "$0")/wine_prefix.bash"
"$wine" "$bench" "Z:${work//\//\\}"
