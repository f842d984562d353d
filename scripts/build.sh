#!/usr/bin/env bash
# Builds the native tree (tests, tools, fuzz targets) and both Windows trees, then copies the
# shipping i686 binaries into dist/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
gen=(-G Ninja -Wno-dev)

cmake -S . -B build/native "${gen[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRSM_SANITIZE=ON -DBRSM_FUZZ=ON -DBRSM_WIN64_DIR="$root/build/x86_64" \
  -DBRSM_I686_DIR="$root/build/i686" >/dev/null
for arch in i686 x86_64; do
  cmake -S . -B "build/$arch" "${gen[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBRSM_JPEG_PREFIX="$root/.deps/jpeg-$arch" >/dev/null
done
for tree in i686 x86_64 native; do
  cmake --build "build/$tree" >"build/$tree.log" 2>&1 || {
    grep -vE '^\[[0-9]+/[0-9]+\] ' "build/$tree.log" | tail -n 80; echo "build: build/$tree failed" >&2; exit 1; }
done
mkdir -p dist
if [ -f build/i686/win32/vis_brsm.dll ]; then
  cp build/i686/win32/vis_brsm.dll build/i686/win32/brasmoltv20.exe dist/
fi
echo "build: done"
