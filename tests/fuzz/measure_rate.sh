#!/usr/bin/env bash
# measure_rate.sh FUZZER CORPUS_DIR [SECONDS] [REPEATS] : how many inputs a second a fuzz target
# runs, measured two ways, each REPEATS times (default 3), with the median of each printed last.
# - replay: every file of CORPUS_DIR run 11 times and once; the difference in CPU time (user and
#   system) divided by 10 times the number of files, so that start-up and loading do not count;
# - loop: the fuzzer's own loop for SECONDS (default 30) from a scratch copy of CORPUS_DIR, the
#   executed inputs (stat::number_of_executed_units) divided by SECONDS.
# Run the targets to compare one after the other on a machine that is otherwise quiet.
set -euo pipefail
fuzzer=$(realpath "$1") corpus=$2 seconds=${3:-30} repeats=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=("$corpus"/*)
n=${#files[@]}

cpu() {  # CPU seconds of one replay of every file, each run $1 times
  local me=$BASHPID t0 t1
  t0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$me/stat)
  ( "$fuzzer" -runs="$1" "${files[@]}" >/dev/null 2>&1 )
  t1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$me/stat)
  echo $(( t1 - t0 ))
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

ticks=$(getconf CLK_TCK)
replay=() loop=()
for ((i = 0; i < repeats; ++i)); do
  many=$(cpu 11) once=$(cpu 1)
  replay+=("$(awk -v d=$((many - once)) -v n="$n" -v hz="$ticks" \
    'BEGIN {printf "%.0f", (d > 0 ? 10 * n * hz / d : 0)}')")
  rm -rf "$work/corpus" && mkdir "$work/corpus" && cp "${files[@]}" "$work/corpus/"
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus >/dev/null 2>"$work/log") || { tail -n 40 "$work/log"; exit 1; }
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  loop+=("$((units / seconds))")
  echo "run $((i + 1)): replay ${replay[i]}/s (CPU), loop ${loop[i]}/s; load $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "median of $repeats: replay $(printf '%s\n' "${replay[@]}" | median)/s," \
  "loop $(printf '%s\n' "${loop[@]}" | median)/s ($n inputs in the corpus)"
