#!/usr/bin/env bash
# A 1 GiB copy, in the page cache, flushed to the disk: StreamCopyFile against `cp --reflink=never`
# followed by `sync` of the copy (natively), and the Windows build's copy against CopyFileA
# followed by FlushFileBuffers (under wine64). The two sides of each pair run interleaved, ROUNDS
# times (default 5); the medians and their ratio are printed. Then the longest pause between two
# looks at the window messages during our copy, and the time from a stop request to the copy
# having ended with its partial file removed.
set -euo pipefail
: "${BRSM_BENCH_DIR:?}" "${BRSM_WIN64_DIR:?}"
bench="$BRSM_BENCH_DIR/bench_copy"
copybench="$BRSM_WIN64_DIR/tools/copybench/copybench.exe"
rounds=${ROUNDS:-5}
work=$(mktemp -d "${BENCH_TMP:-$HOME}/brsm-copy-bench.XXXXXX")
. "$(dirname "$0")/wine_prefix.bash"
wineserver -p 2>/dev/null || true

src="$work/src.bin"
head -c $((1 << 30)) /dev/urandom >"$src"
cat "$src" >/dev/null   # into the page cache
winsrc="Z:${src//\//\\}"
windst="Z:${work//\//\\}\\dst.bin"

ms() { sed -E 's/.*(^| )ms=([0-9.]+).*/\2/'; }
field() { sed -E "s/.*$1=([0-9.]+).*/\1/"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

declare -a cp_ms ours_ms win_ms wours_ms gaps tails wgaps wtails
for ((r = 1; r <= rounds; r++)); do
  sync
  t0=$(date +%s%N)
  cp --reflink=never "$src" "$work/dst.bin"
  sync "$work/dst.bin"
  t1=$(date +%s%N)
  cp_ms+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", (b - a) / 1e6}')")
  rm -f "$work/dst.bin"; sync

  line=$("$bench" "$src" "$work/dst.bin")
  ours_ms+=("$(ms <<<"$line")"); gaps+=("$(field maxgap_ms <<<"$line")"); tails+=("$(field tail_ms <<<"$line")")
  rm -f "$work/dst.bin"; sync

  line=$("$wine" "$copybench" copyfile "$winsrc" "$windst")
  win_ms+=("$(ms <<<"$line")")
  rm -f "$work/dst.bin"; sync

  line=$("$wine" "$copybench" ours "$winsrc" "$windst")
  wours_ms+=("$(ms <<<"$line")"); wgaps+=("$(field maxgap_ms <<<"$line")"); wtails+=("$(field tail_ms <<<"$line")")
  rm -f "$work/dst.bin"; sync
  echo "round $r: cp+sync ${cp_ms[-1]} ms, ours ${ours_ms[-1]} ms, CopyFileA+flush ${win_ms[-1]} ms, ours (Wine) ${wours_ms[-1]} ms" >&2
done

m() { printf '%s\n' "$@" | median; }
max() { printf '%s\n' "$@" | sort -n | tail -1; }
cp_m=$(m "${cp_ms[@]}"); ours_m=$(m "${ours_ms[@]}"); win_m=$(m "${win_ms[@]}"); wours_m=$(m "${wours_ms[@]}")
printf '%-44s %12s %12s %8s\n' "1 GiB copy, flushed (median of $rounds)" "reference ms" "ours ms" ratio
printf '%-44s %12s %12s %7.2fx\n' "native: cp --reflink=never + sync" "$cp_m" "$ours_m" "$(awk -v a="$ours_m" -v b="$cp_m" 'BEGIN{print a / b}')"
printf '%-44s %12s %12s %7.2fx\n' "wine64: CopyFileA + FlushFileBuffers" "$win_m" "$wours_m" "$(awk -v a="$wours_m" -v b="$win_m" 'BEGIN{print a / b}')"
echo "goal: ratios within 1.15x"

stops=(); wstops=()
for ((r = 1; r <= rounds; r++)); do
  line=$("$bench" stop "$src" "$work/dst.bin" 512); stops+=("$(field stop_ms <<<"$line")")
  line=$("$wine" "$copybench" stop "$winsrc" "$windst" 512); wstops+=("$(field stop_ms <<<"$line")")
done
printf '%-58s %10s %10s\n' "pauses (ms)" native wine64
printf '%-58s %10s %10s\n' "longest pause between two looks at the messages (worst)" "$(max "${gaps[@]}")" "$(max "${wgaps[@]}")"
printf '%-58s %10s %10s\n' "pause from the last look to the end, the flush (worst)" "$(max "${tails[@]}")" "$(max "${wtails[@]}")"
printf '%-58s %10s %10s\n' "stop request to stopped, partial removed (median)" "$(m "${stops[@]}")" "$(m "${wstops[@]}")"
echo "goal: under 50 ms each"
