#!/usr/bin/env bash
# run_fuzzer.sh FUZZER SECONDS SEED_DIR... : a short fuzz run in a scratch corpus seeded from the
# given folders; fails on any crash, leak or sanitizer report.
set -euo pipefail
fuzzer=$1 seconds=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
for dir in "$@"; do
  [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f -exec cp {} "$work/corpus/" \;
done
cd "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus 2>"$work/log" || {
  tail -n 60 "$work/log"; exit 1; }
grep -E '^(#[0-9]+|stat::number_of_executed_units)' "$work/log" | tail -n 2
