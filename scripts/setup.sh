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
  lame id3v2 mediainfo ffmpeg help2man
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

# The 32-bit side: the shipped binaries are i686, and so is the Wine that runs them in the tests.
# The kernel here runs no i386 ELF programs, so qemu-user (10.x from the backports suite: older
# ones make every Wine process spin for minutes) runs them through binfmt_misc. wine32's loader is
# moved aside before it is installed, so that wine64's own prefixes never start 32-bit helpers
# through the emulator; scripts/wine-session.sh names it with WINELOADER for the win32 prefix.
# Any failure here only leaves the 32-bit side out: the tests then run on x86_64 alone.
wine32_loader=/usr/lib/wine/wine32-loader
setup_wine32() {
  local codename mirror
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { echo "setup: no release code name" >&2; return 1; }
  # Debian's archive, as the machine's own apt sources name it.
  mirror=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk -v c="$codename" '
      /^URIs:/ { uri = $2 } /^Types:/ { deb = ($0 ~ /(^| )deb( |$)/) }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == c && deb && uri != "") { print uri; exit } }
      /^$/ { uri = ""; deb = 0 }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk -v c="$codename" '$1 == "deb" && $0 !~ /\[/ && $3 == c { print $2; exit }' \
      /etc/apt/sources.list)
  fi

  local updated=0
  if ! qemu_ok; then
    [ -n "$mirror" ] || { echo "setup: no Debian archive in the apt sources" >&2; return 1; }
    local list=/etc/apt/sources.list.d/brasmolt-backports.list
    local line="deb $mirror $codename-backports main"
    if [ "$(cat "$list" 2>/dev/null)" != "$line" ]; then
      echo "$line" | $SUDO tee "$list" >/dev/null
    fi
    $SUDO apt-get update -qq && updated=1
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
      -t "$codename-backports" qemu-user >/dev/null
    qemu_ok || { echo "setup: qemu-user 10 or newer did not install" >&2; return 1; }
  fi
  register_qemu_i386 || return 1

  if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      $SUDO dpkg --add-architecture i386
      updated=0
    fi
    [ "$updated" = 1 ] || $SUDO apt-get update -qq
    divert_wine32_loader
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends \
      wine32:i386 >/dev/null
  fi
  divert_wine32_loader
  [ -x "$wine32_loader" ] || { echo "setup: no 32-bit Wine loader at $wine32_loader" >&2; return 1; }
}

qemu_ok() {
  local v
  v=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null) || return 1
  [ -x /usr/bin/qemu-i386 ] || return 1
  dpkg --compare-versions "$v" ge "1:10"
}

# i386 ELF programs go to qemu-i386. The kernel forgets this at reboot, so it is checked every run.
# Flags: F opens the emulator now (it works in any mount namespace), P keeps argv[0].
register_qemu_i386() {
  local dir=/proc/sys/fs/binfmt_misc
  if [ ! -e "$dir/register" ]; then
    $SUDO mount -t binfmt_misc binfmt_misc "$dir" || return 1
  fi
  if [ -e "$dir/qemu-i386" ]; then
    if grep -qx "interpreter /usr/bin/qemu-i386" "$dir/qemu-i386" &&
       grep -q "^flags: .*F" "$dir/qemu-i386" && grep -qx enabled "$dir/qemu-i386"; then
      return 0
    fi
    echo -1 | $SUDO tee "$dir/qemu-i386" >/dev/null
  fi
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386:PF" | $SUDO tee "$dir/register" >/dev/null
}

# wine32's loader under another name, owned by dpkg's diversion (upgrades keep it there).
divert_wine32_loader() {
  if ! dpkg-divert --list /usr/lib/wine/wine | grep -q .; then
    $SUDO dpkg-divert --local --rename --divert "$wine32_loader" --add /usr/lib/wine/wine >/dev/null
  fi
}

if ! setup_wine32; then
  echo "setup: the 32-bit Wine side is not available; the Wine tests run on x86_64 only" >&2
fi

# Code page 1251 under Wine comes from a Bulgarian UTF-8 locale; the clock texts are also tested
# in US English (Wine follows LC_ALL).
for loc in bg_BG en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8$"; then
    $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done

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
