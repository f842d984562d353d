#!/usr/bin/env bash
# The main window's long commands under wine64: Add Song on a 10 MB song and New PlayList on a
# 1,000-entry play list, each under 100 ms, with no gap of 50 ms or more between two looks at the
# window's messages (see tests/bench/win/plugin_bench.cpp).
set -euo pipefail
: "${BRSM_WIN64_DIR:?}"
bench="$BRSM_WIN64_DIR/tests/bench/win/plugin_bench.exe"
wine=${BRSM_WINE:-/usr/lib/wine/wine64}
work=$(mktemp -d)
own_prefix=0
cleanup() {
  if [ "$own_prefix" = 1 ]; then wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$(mktemp -d) own_prefix=1
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$wine" wineboot --init >/dev/null 2>&1
  wineserver -w
fi
export WINEDEBUG=${WINEDEBUG:--all}
"$wine" "$bench" "Z:${work//\//\\}"
