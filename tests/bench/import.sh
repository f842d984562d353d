#!/usr/bin/env bash
# `brasmolt import` of an M3U of 1,000, 2,000 and 10,000 existing songs into a new compilation:
# the time of each and the time per song, side by side. An import is one pass (one read of the
# list, one write of all new entries), so the time per song should stay about the same.
# BRSM_CLI names the tool to time (default: the benchmark tree's).
set -euo pipefail
cli=${BRSM_CLI:-${BRSM_BENCH_DIR:?}/../cli/brasmolt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(1000 2000 10000)
mkdir -p "$work/music"
# Small files that are not MP3 are added with their size and time 0, as a song would be.
python3 - "$work/music" "${sizes[-1]}" <<'PY'
import os, sys
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(os.path.join(folder, "song%05d.mp3" % i), "wb") as f:
        f.write(b"x" * 128)
PY
printf '%8s %10s %12s\n' songs "import s" "ms per song"
for n in "${sizes[@]}"; do
  list="$work/list$n.m3u"
  : >"$list"
  for ((i = 0; i < n; i++)); do printf '#EXTINF:1,Song %d\nmusic/song%05d.mp3\n' "$i" "$i"; done >"$list"
  rm -rf "$work/comp$n"
  mkdir "$work/comp$n"
  start=$(date +%s.%N)
  "$cli" import "$work/comp$n" "$list" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  added=$(grep -c '^file=' "$work/comp$n/mp3pl.qsl" || true)
  [ "$added" = "$n" ] || { echo "import of $n songs added $added" >&2; exit 1; }
  python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print('%8d %10.2f %12.3f' % (int(sys.argv[3]), s, s*1000/int(sys.argv[3])))" "$start" "$end" "$n"
done
