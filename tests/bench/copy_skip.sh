#!/usr/bin/env bash
# `brasmolt copy --skip-identical` on a compilation of 200 songs that are all copied already,
# against the first copy of the same: both times and their ratio. The second run reads each
# source and each copy once (CRC-32 of both) and writes nothing; where strace is there, the bytes
# it read are counted and checked against that bound.
# BRSM_CLI names the tool to time (default: the benchmark tree's); BRSM_SONG_KB the size of a song.
set -euo pipefail
cli=${BRSM_CLI:-${BRSM_BENCH_DIR:?}/../cli/brasmolt}
kb=${BRSM_SONG_KB:-1024}
songs=200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music"
python3 - "$work/music" "$songs" "$kb" <<'PY'
import os, sys
folder, n, kb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(n):
    with open(os.path.join(folder, "song%03d.mp3" % i), "wb") as f:
        f.write(os.urandom(kb * 1024))
PY
"$cli" new "$work/comp" >/dev/null
"$cli" add "$work/comp" "$work"/music/*.mp3 >/dev/null 2>&1 || true
sync

# Seconds of one run (its output in $work/out).
run() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
  end=$(date +%s.%N)
  python3 -c "import sys; print('%.3f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$end"
}

first=$(run "$cli" copy "$work/comp" --skip-identical)
grep -q "^$songs of $songs copied" "$work/out" || { cat "$work/out" >&2; exit 1; }
second=$(run "$cli" copy "$work/comp" --skip-identical)
grep -q "^0 of $songs copied (0 B), 0 not copied, $songs already there" "$work/out" ||
  { cat "$work/out" >&2; exit 1; }
[ "$(find "$work/comp" -name '*.mp3' | wc -l)" = "$songs" ] || { echo "copies were added" >&2; exit 1; }

printf '%s songs of %s KiB\n' "$songs" "$kb"
printf '%-28s %8s s\n' "first copy" "$first" "--skip-identical, all there" "$second"
python3 -c "import sys; print('%-28s %8.3f' % ('ratio second/first', float(sys.argv[2]) / float(sys.argv[1])))" \
  "$first" "$second"

if command -v strace >/dev/null; then
  # (A sanitizer build's leak check does not run under a tracer: it is switched off here.)
  ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=read,pread64 -e quiet=all -o "$work/trace" \
    "$cli" copy "$work/comp" --skip-identical >/dev/null 2>&1 || true
  read_bytes=$(python3 - "$work/trace" <<'PY'
import re, sys
total = 0
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"\) = (\d+)$", line.rstrip())
    if m and ("read(" in line or "pread64(" in line):
        total += int(m.group(1))
print(total)
PY
)
  songs_bytes=$((songs * kb * 1024))
  # One read of each source and each copy, and the play list and the tool's own files besides.
  bound=$((2 * songs_bytes + 4 * 1024 * 1024))
  printf '%-28s %8s bytes (songs and copies: %s)\n' "read by the second run" "$read_bytes" \
    "$((2 * songs_bytes))"
  [ "$read_bytes" -le "$bound" ] || { echo "the second run read more than each file once" >&2; exit 1; }
fi
