#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs every tests/bench/*.sh (or the ones named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
cmake -S . -B build/bench -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DBRSM_BENCH=ON >/dev/null
cmake --build build/bench >/dev/null
export BRSM_BENCH_DIR="$root/build/bench/tests" BRSM_WIN64_DIR="$root/build/x86_64"
scripts=("$@")
[ ${#scripts[@]} -gt 0 ] || scripts=(tests/bench/*.sh)
for s in "${scripts[@]}"; do
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s"
done
