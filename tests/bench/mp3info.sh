#!/usr/bin/env bash
# The MP3 reader against the cost of reading the bytes (`cat FILE > /dev/null`) and its CRC-32
# against zlib's, measured side by side in one run; the same audio behind an ID3v2.4 tag, which
# is not read but passed over, against the ID3v2.3 file; peak memory on a 1 GiB file against a
# 1 MiB file. Needs BRSM_BENCH_DIR (the folder holding bench_mp3info).
set -euo pipefail
bench=${BRSM_BENCH_DIR:?}/bench_mp3info
reps=${BRSM_BENCH_REPS:-7}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }
elapsed() { local t0 t1; t0=$(now); "$@" >/dev/null; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f\n", b - a}'; }

echo "making test files in a temporary folder"
"$bench" make "$tmp/200.mp3" 200
"$bench" make "$tmp/200v4.mp3" 200 4
"$bench" make "$tmp/1g.mp3" 1024
"$bench" make "$tmp/1m.mp3" 1
ls -l "$tmp" | awk 'NR>1 {print "  " $5 " bytes  " $9}'
"$bench" read "$tmp/200.mp3" | sed 's/^/  record: /'
"$bench" read "$tmp/200v4.mp3" | sed 's/^/  ID3v2.4 record: /'

echo "== warm cache: 200 MiB, $reps runs each, alternating"
cat "$tmp/200.mp3" "$tmp/200v4.mp3" >/dev/null
: >"$tmp/cat.t"; : >"$tmp/ours.t"; : >"$tmp/cat4.t"; : >"$tmp/ours4.t"
for _ in $(seq "$reps"); do
  elapsed cat "$tmp/200.mp3" >>"$tmp/cat.t"
  elapsed "$bench" read "$tmp/200.mp3" >>"$tmp/ours.t"
  elapsed cat "$tmp/200v4.mp3" >>"$tmp/cat4.t"
  elapsed "$bench" read "$tmp/200v4.mp3" >>"$tmp/ours4.t"
done
cat_w=$(median <"$tmp/cat.t"); ours_w=$(median <"$tmp/ours.t")
printf 'cat: %.4f s   ReadMp3Info: %.4f s   ratio %.2f (goal: 1.3 or less)\n' \
  "$cat_w" "$ours_w" "$(ratio "$ours_w" "$cat_w")"
cat4_w=$(median <"$tmp/cat4.t"); ours4_w=$(median <"$tmp/ours4.t")
printf 'ID3v2.4: cat: %.4f s   ReadMp3Info: %.4f s   ratio %.2f (goal: as the ID3v2.3 file)\n' \
  "$cat4_w" "$ours4_w" "$(ratio "$ours4_w" "$cat4_w")"

echo "== cold cache: 200 MiB, 3 runs each"
if (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
  evict() { sync; echo 3 >/proc/sys/vm/drop_caches; }
  echo "(cache dropped with /proc/sys/vm/drop_caches)"
else
  evict() { "$bench" evict "$1"; }
  echo "(drop_caches not permitted: the file's pages dropped with posix_fadvise DONTNEED)"
fi
: >"$tmp/cat.c"; : >"$tmp/ours.c"
for _ in 1 2 3; do
  evict "$tmp/200.mp3"; elapsed cat "$tmp/200.mp3" >>"$tmp/cat.c"
  evict "$tmp/200.mp3"; elapsed "$bench" read "$tmp/200.mp3" >>"$tmp/ours.c"
done
cat_c=$(median <"$tmp/cat.c"); ours_c=$(median <"$tmp/ours.c")
printf 'cat: %.4f s   ReadMp3Info: %.4f s   ratio %.2f (limit: 2)\n' \
  "$cat_c" "$ours_c" "$(ratio "$ours_c" "$cat_c")"

echo "== CRC-32 on one 200 MiB buffer"
"$bench" crc 200

echo "== peak resident size"
rss_small=$("$bench" read "$tmp/1m.mp3" | awk '{print $2}')
rss_big=$("$bench" read "$tmp/1g.mp3" | awk '{print $2}')
printf '1 MiB file: %d KiB   1 GiB file: %d KiB   difference %d KiB (limit: 1024)\n' \
  "$rss_small" "$rss_big" "$((rss_big - rss_small))"

echo "== read and checksum of the whole 200 MiB file by block size (warm)"
"$bench" blocks "$tmp/200.mp3"
