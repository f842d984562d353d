#!/usr/bin/env bash
# measure_rate.sh [-s SECONDS] [-r REPEATS] FUZZER CORPUS_DIR [FUZZER CORPUS_DIR ...] : how many
# inputs a second each fuzz target runs, measured two ways, REPEATS times (default 3), with the
# median of each printed last.
# - replay: every file of CORPUS_DIR run 11 times and once; the difference in CPU time (user and
#   system) divided by 10 times the number of files, so that start-up and loading do not count;
# - loop: the fuzzer's own loop for SECONDS (default 30) from a scratch copy of CORPUS_DIR, the
#   executed inputs (stat::number_of_executed_units) divided by SECONDS.
# Given several targets, each repeat measures them in turn (A B A B ...), so that a change in the
# machine's speed during the measurement (a busy neighbour on a shared host) falls on all of them;
# the ratios of every target's medians to the first target's follow, and the medians of the
# ratios repeat by repeat. Run it on a machine that is otherwise quiet.
set -euo pipefail
seconds=30 repeats=3
while getopts "s:r:" opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    r) repeats=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 2 ] || [ $(($# % 2)) -ne 0 ]; then
  echo "usage: measure_rate.sh [-s SECONDS] [-r REPEATS] FUZZER CORPUS_DIR [FUZZER CORPUS_DIR ...]" >&2
  exit 2
fi
fuzzers=() corpora=()
while [ $# -gt 0 ]; do
  fuzzers+=("$(realpath "$1")") corpora+=("$(realpath "$2")")
  shift 2
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)

# A fuzzer that fails (a finding, a time-out, too much memory) ends the measurement; its log and
# the input it saved are kept in a folder of their own, named on the last line.
keep() {  # keep() WHAT LOG: keeps LOG and the fuzzer's saved inputs, says where, and exits 1
  local kept
  kept=$(mktemp -d "${TMPDIR:-/tmp}/measure_rate.failed.XXXXXX")
  cp "$2" "$kept/log"
  find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'leak-*' -o -name 'slow-unit-*' \) -exec cp {} "$kept/" \;
  tail -n 40 "$2" >&2
  echo "measure_rate.sh: $1 failed; its log and saved inputs are in $kept" >&2
  exit 1
}

cpu() {  # CPU ticks of one replay of every file of corpus $2 by fuzzer $1, each run $3 times
  local me=$BASHPID t0 t1 files=("$2"/*)
  t0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$me/stat)
  ( cd "$work" && "$1" -runs="$3" "${files[@]}" >/dev/null 2>"$work/replay.log" ) ||
    keep "the replay of $(basename "$1")" "$work/replay.log"
  t1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$me/stat)
  echo $(( t1 - t0 ))
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

declare -A replay loop
for ((i = 0; i < repeats; ++i)); do
  for ((t = 0; t < ${#fuzzers[@]}; ++t)); do
    fuzzer=${fuzzers[t]} corpus=${corpora[t]}
    n=$(find "$corpus" -maxdepth 1 -type f | wc -l)
    many=$(cpu "$fuzzer" "$corpus" 11) || exit 1
    once=$(cpu "$fuzzer" "$corpus" 1) || exit 1
    r=$(awk -v d=$((many - once)) -v n="$n" -v hz="$ticks" \
      'BEGIN {printf "%.0f", (d > 0 ? 10 * n * hz / d : 0)}')
    rm -rf "$work/corpus" && mkdir "$work/corpus" && cp "$corpus"/* "$work/corpus/"
    (cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 corpus >/dev/null 2>"$work/log") || keep "the loop of $(basename "$fuzzer")" "$work/log"
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    l=$((units / seconds))
    replay[$t]="${replay[$t]:-} $r" loop[$t]="${loop[$t]:-} $l"
    echo "run $((i + 1)) $(basename "$fuzzer"): replay $r/s (CPU), loop $l/s; load $(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
# The median of the ratios of one target's figures to the first target's, repeat by repeat: on a
# machine whose speed changes from one minute to the next, a steadier figure than the ratio of
# the medians.
paired() {  # paired "FIGURES OF A" "FIGURES OF THE FIRST"
  paste -d' ' <(printf '%s\n' $1) <(printf '%s\n' $2) |
    awk '{printf "%.4f\n", ($2 > 0 ? $1 / $2 : 0)}' | median
}
for ((t = 0; t < ${#fuzzers[@]}; ++t)); do
  rm_=$(printf '%s\n' ${replay[$t]} | median) lm=$(printf '%s\n' ${loop[$t]} | median)
  [ "$t" = 0 ] && r0=$rm_ l0=$lm
  n=$(find "${corpora[t]}" -maxdepth 1 -type f | wc -l)
  echo "median of $repeats, $(basename "${fuzzers[t]}"): replay $rm_/s, loop $lm/s ($n inputs in" \
    "the corpus); against the first: replay $(awk -v a="$rm_" -v b="$r0" 'BEGIN {printf "%.2f", b ? a / b : 0}')," \
    "loop $(awk -v a="$lm" -v b="$l0" 'BEGIN {printf "%.2f", b ? a / b : 0}');" \
    "repeat by repeat (the median of the ratios): replay $(paired "${replay[$t]}" "${replay[0]}" | awk '{printf "%.2f", $1}')," \
    "loop $(paired "${loop[$t]}" "${loop[0]}" | awk '{printf "%.2f", $1}')"
done
