#!/usr/bin/env bash
# The terminal tool as a user gets it: installed by `cmake --install` from the build tree into a
# fresh prefix, then run from there: help, a new compilation, a song added, and a copy with
# --skip-identical twice, the second copying nothing.
# usage: installed_tool.sh BUILD_DIR
set -euo pipefail
build=${1:?build tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "installed tool: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
tool="$work/prefix/bin/brasmolt"
[ -x "$tool" ] || fail "no bin/brasmolt in the prefix"

"$tool" --help >"$work/out" || fail "--help exit $?"
grep -q '^usage: brasmolt COMMAND' "$work/out" || fail "--help: $(cat "$work/out")"
"$tool" copy --help >"$work/out" || fail "copy --help exit $?"
grep -q -- '--skip-identical' "$work/out" || fail "copy --help names no --skip-identical"

mkdir -p "$work/music"
head -c 200000 /dev/urandom >"$work/music/a.mp3"
head -c 100000 /dev/urandom >"$work/music/b.mp3"
cd "$work"
"$tool" new comp >/dev/null || fail "new exit $?"
"$tool" add comp music/a.mp3 music/b.mp3 >"$work/out" 2>/dev/null || fail "add exit $?"
grep -q '^added 2' "$work/out" || fail "add: $(cat "$work/out")"
"$tool" copy comp --skip-identical >"$work/out" 2>&1 || fail "copy exit $?: $(cat "$work/out")"
grep -q '^2 of 2 copied' "$work/out" || fail "first copy: $(cat "$work/out")"
cmp -s music/a.mp3 comp/a.mp3 || fail "comp/a.mp3 is not its source"
(cd comp && "$tool" copy mp3pl.qsl --skip-identical) >"$work/out" 2>&1 ||
  fail "second copy exit $?: $(cat "$work/out")"
grep -q '^0 of 2 copied (0 B), 0 not copied, 2 already there' "$work/out" ||
  fail "second copy: $(cat "$work/out")"
[ "$(ls comp | wc -l)" = 3 ] || fail "the second copy added files: $(ls comp)"
echo "installed tool: ok"
