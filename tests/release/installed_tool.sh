#!/usr/bin/env bash
# installed_tool.sh SOURCE WORK VERSION: the terminal tool as a Linux user builds and installs it.
# A plain release configure of SOURCE with the packages of the tests hidden from CMake (GoogleTest,
# libjpeg, Python), a build, `cmake --install` into a fresh prefix under WORK; then the installed
# files, and the installed brasmolt at work: help, version, new, add, ls, copy.
set -uo pipefail
src=$1 work=$2 version=$3
# Switch on once `copy --skip-identical` is there: a second copy of the same play list with it
# copies nothing.
skip_identical=1

fail=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >"$work/out" 2>&1; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    sed 's/^/     /' "$work/out"
    fail=1
  fi
}
rm -rf "$work"
mkdir -p "$work"
build=$work/build prefix=$work/prefix

# ccache, where there is one, only spares the compiler a second run over the same sources.
launch=()
if command -v ccache >/dev/null; then
  launch=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
env -u CC -u CXX -u CMAKE_GENERATOR cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  "${launch[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; echo "FAIL plain configure"; exit 1; }
echo "ok   plain release configure"
cmake --build "$build" --parallel 2 >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; echo "FAIL plain build"; exit 1; }
echo "ok   plain build"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL cmake --install"; exit 1; }

files=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
check "installed: the tool, its man page and its completion ($files)" test "$files" = \
  "./bin/brasmolt ./share/bash-completion/completions/brasmolt ./share/man/man1/brasmolt.1 "
check "man finds brasmolt(1) under the prefix" \
  bash -c "command -v man >/dev/null || exit 0
    MANWIDTH=100 man -M '$prefix/share/man' -P cat 1 brasmolt | grep -q 'brasmolt copy'"
check "the completion binds brasmolt" \
  bash -c "source '$prefix/share/bash-completion/completions/brasmolt' && complete -p brasmolt"

export PATH=$prefix/bin:$PATH
check "brasmolt is the installed one" test "$(command -v brasmolt)" = "$prefix/bin/brasmolt"
check "brasmolt --help" bash -c 'brasmolt --help | grep -q "^usage: brasmolt COMMAND"'
for v in --version -V; do
  check "brasmolt $v prints brasmolt $version" test "$(brasmolt $v)" = "brasmolt $version"
done

# Two songs of real MPEG frames (MPEG-1 Layer III, 128 kbit/s, 417 bytes a frame).
mkdir -p "$work/music"
for song in a b; do
  for ((i = 0; i < 40; i++)); do
    printf '\xff\xfb\x90\x44'
    head -c 413 /dev/zero | tr '\0' "$song"
  done >"$work/music/$song.mp3"
done
comp=$work/comp
check "brasmolt new" brasmolt new "$comp"
check "new made the play list" test -f "$comp/mp3pl.qsl"
check "brasmolt add, two songs" bash -c "brasmolt add '$comp' '$work/music/a.mp3' '$work/music/b.mp3' |
  grep -c '^added' | grep -qx 2"
check "brasmolt ls counts them" bash -c "brasmolt ls '$comp' | grep -q 'Tracks: 2'"
check "brasmolt copy" brasmolt copy "$comp/mp3pl.qsl"
for song in a b; do
  check "the copy of $song.mp3 is the song" cmp "$work/music/$song.mp3" "$comp/$song.mp3"
done
if [ "$skip_identical" = 1 ]; then
  before=$(ls -A "$comp")
  check "brasmolt copy --skip-identical, a second time" \
    brasmolt copy "$comp/mp3pl.qsl" --skip-identical
  check "the second copy copied nothing" test "$(ls -A "$comp")" = "$before"
fi
exit $fail
