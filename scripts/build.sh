#!/usr/bin/env bash
# Builds the native tree (tests, tools, fuzz targets) and both Windows trees, then fills dist/
# with what a Windows user downloads: the shipping i686 binaries, README.txt and their zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
gen=(-G Ninja -Wno-dev)

cmake -S . -B build/native "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRSM_TESTS=ON -DBRSM_SANITIZE=ON -DBRSM_FUZZ=ON -DBRSM_WIN64_DIR="$root/build/x86_64" \
  -DBRSM_I686_DIR="$root/build/i686" >/dev/null
for arch in i686 x86_64; do
  cmake -S . -B "build/$arch" "${gen[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBRSM_JPEG_PREFIX="$root/.deps/jpeg-$arch" >/dev/null
done
for tree in i686 x86_64 native; do
  cmake --build "build/$tree" >"build/$tree.log" 2>&1 || {
    grep -vE '^\[[0-9]+/[0-9]+\] ' "build/$tree.log" | tail -n 80; echo "build: build/$tree failed" >&2; exit 1; }
done
cmake --build build/i686 --target dist >build/dist.log 2>&1 || {
  tail -n 20 build/dist.log; echo "build: dist/ failed" >&2; exit 1; }
sed -n 's/^-- dist: /build: dist\//p' build/dist.log
echo "build: done"
