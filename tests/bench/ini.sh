#!/usr/bin/env bash
# A list refresh's reads (list the sections, read the five keys of every entry) over play lists of
# 100, 1,000 and 10,000 entries, from a new reader, right after a write and once more at once:
# our INI layer against Windows' functions under wine64, timed inside each process (Wine's start-up
# excluded). Wine reads the 10,000-entry list only for every 10th entry (its time per entry grows
# with the file) and the figure is scaled up to all entries.
set -euo pipefail
: "${BRSM_BENCH_DIR:?}" "${BRSM_WIN64_DIR:?}"
bench="$BRSM_BENCH_DIR/bench_ini"
winini="$BRSM_WIN64_DIR/tools/winini/winini.exe"
work=$(mktemp -d)
. "$(dirname "$0")/wine_prefix.bash"

"$bench" "$work" >"$work/ours.txt"
printf '%-12s %8s %12s %12s %14s %9s\n' refresh entries "ours ms" "wine ms" "wine sampled" "ratio"
declare -A ours_ms wine_full wine_sampled
while read -r kind n ms _; do
  if [ -z "${wine_full[$n]:-}" ]; then
    step=1
    [ "$n" -ge 10000 ] && step=10
    wine_line=$("$wine" "$winini" bench "Z:${work//\//\\}\\pl$n.qsl" "$step")
    wine_ms=$(sed -E 's/.* ms=([0-9.]+).*/\1/' <<<"$wine_line")
    visited=$(sed -E 's/.* visited=([0-9]+).*/\1/' <<<"$wine_line")
    wine_full[$n]=$(awk -v m="$wine_ms" -v v="$visited" -v n="$n" 'BEGIN{printf "%.1f", m * n / v}')
    wine_sampled[$n]="no"
    [ "$step" -gt 1 ] && wine_sampled[$n]="1 in $step"
  fi
  ours_ms[$kind.$n]=$ms
  ratio=$(awk -v w="${wine_full[$n]}" -v o="$ms" 'BEGIN{printf "%.0f", w / o}')
  printf '%-12s %8s %12.3f %12s %14s %8sx\n' "$kind" "$n" "$ms" "${wine_full[$n]}" "${wine_sampled[$n]}" "$ratio"
done <"$work/ours.txt"
growth=$(awk -v a="${ours_ms[ours.10000]}" -v b="${ours_ms[ours.1000]}" 'BEGIN{printf "%.1f", a / b}')
echo "ours, 10,000 entries / 1,000 entries: ${growth}x (linear: 10x; goal: within 12x)"
echo "goal at 1,000 entries: at least 10x faster than Wine, also right after a write (after-write)"
echo "and once more within the file system's time granularity (racy: the copy is checked once)"
