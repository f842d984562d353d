#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...] : long fuzz runs by hand, one job per target, all at once under
# nice. Each target starts from its corpus in tests/fuzz/corpus/TARGET (and the folders that
# tests/fuzz/TARGET.seeds lists) and works in a scratch folder; at the end the inputs that reach
# new code are merged into tests/fuzz/corpus/TARGET, so that the next run starts where this one
# stopped. Commit the grown corpora. A crash, leak or broken invariant stops that target; its
# input is kept under build/fuzz/TARGET/ and the script fails. Default: 1200 s, every target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-1200}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
[ -f build/native/build.ninja ] || bash scripts/build.sh
cmake --build build/native --target "${targets[@]/#/fuzz_}" >/dev/null

run() {
  local name=$1 fuzzer=$root/build/native/tests/fuzz_$1 work=$root/build/fuzz/$1
  rm -rf "$work"
  mkdir -p "$work/corpus" "tests/fuzz/corpus/$name"
  local seeds=("$root/tests/fuzz/corpus/$name")
  if [ -f "tests/fuzz/$name.seeds" ]; then
    while IFS= read -r dir; do
      [ -n "$dir" ] && [ -d "$root/$dir" ] && seeds+=("$root/$dir")
    done <"tests/fuzz/$name.seeds"
  fi
  (cd "$work" && nice "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" corpus "${seeds[@]}" >"$work/log" 2>&1) || {
    echo "fuzz: $name failed; input and log in $work" >&2
    grep -E 'invariant broken|ERROR|SUMMARY' "$work/log" | head -n 5 >&2
    return 1
  }
  local before after
  before=$(find "tests/fuzz/corpus/$name" -type f | wc -l)
  (cd "$work" && nice "$fuzzer" -merge=1 "$root/tests/fuzz/corpus/$name" corpus >"$work/merge.log" 2>&1)
  after=$(find "tests/fuzz/corpus/$name" -type f | wc -l)
  echo "fuzz: $name: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') runs" \
    "in ${seconds} s, nothing found; corpus $before -> $after files"
}

pids=()
for t in "${targets[@]}"; do
  run "$t" &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
