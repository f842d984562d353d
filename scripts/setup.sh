#!/usr/bin/env bash
# Installs every package the build and the tests need and builds the third-party
# libraries for the two mingw targets. Safe to run again: what is there is reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps="$root/.deps"
mkdir -p "$deps"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev zlib1g-dev
  libjpeg-dev libjpeg-turbo-progs dpkg-dev locales
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 binutils-mingw-w64-x86-64
  binutils-mingw-w64-i686 nasm
  wine wine64 xvfb xauth x11-apps imagemagick
  lame id3v2 mediainfo ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Code page 1251 under Wine comes from a Bulgarian UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^bg_BG\.utf-\?8$'; then
  $SUDO localedef -i bg_BG -f UTF-8 bg_BG.UTF-8
fi

# libjpeg-turbo from Debian's source package, static, for both mingw targets.
jpeg_src="$deps/libjpeg-turbo-src"
if [ ! -f "$jpeg_src/CMakeLists.txt" ]; then
  if ! apt-get source --print-uris libjpeg-turbo >/dev/null 2>&1 ||
     [ -z "$(apt-get source --print-uris libjpeg-turbo 2>/dev/null | grep -i '\.dsc')" ]; then
    # Enable source packages next to the binary ones that are configured already.
    src_list=/etc/apt/sources.list.d/brasmolt-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee "${src_list%.sources}.list" >/dev/null
    fi
    $SUDO apt-get update -qq
  fi
  work=$(mktemp -d "$deps/src.XXXXXX")
  (cd "$work" && apt-get source -qq libjpeg-turbo >/dev/null 2>&1)
  dir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  [ -n "$dir" ] || { echo "setup: apt-get source libjpeg-turbo gave no source tree" >&2; exit 1; }
  rm -rf "$jpeg_src"
  mv "$dir" "$jpeg_src"
  rm -rf "$work"
fi

for target in i686 x86_64; do
  prefix="$deps/jpeg-$target"
  [ -f "$prefix/lib/libjpeg.a" ] && continue
  tc="$root/cmake/mingw-$target.cmake"
  rm -rf "$deps/jpeg-build-$target"
  cmake -S "$jpeg_src" -B "$deps/jpeg-build-$target" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tc" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -Wno-dev >/dev/null
  cmake --build "$deps/jpeg-build-$target" --target jpeg-static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/jpeg-build-$target/libjpeg.a" "$prefix/lib/"
  cp "$deps/jpeg-build-$target/jconfig.h" "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" \
     "$jpeg_src/jerror.h" "$prefix/include/"
  rm -rf "$deps/jpeg-build-$target"
done
echo "setup: ready"
