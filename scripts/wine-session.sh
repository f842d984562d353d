#!/usr/bin/env bash
# wine-session.sh COMMAND...: runs COMMAND with two fresh, throwaway Wine prefixes, each with one
# running wineserver, and removes them at the end. Run it under a display (xvfb-run).
#
#   win64  WINEPREFIX, for the x86_64 build, run by /usr/lib/wine/wine64
#   win32  BRSM_WINE32_PREFIX, for the shipped i686 build, run by BRSM_WINE32_LOADER (wine32's
#          loader, which scripts/setup.sh keeps out of wine64's way; qemu-user runs it), on a
#          virtual display of its own (BRSM_WINE32_DISPLAY) when Xvfb is there
#
# When the 32-bit side is missing (no loader, no qemu registration), BRSM_WINE32_PREFIX stays
# unset, a note says so, and the 32-bit tests report themselves skipped. When it is there but its
# prefix does not start (after a second try), BRSM_WINE32_FAILED says why and those tests fail.
set -uo pipefail
export WINEPREFIX=${WINEPREFIX:-$(mktemp -d)/prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wine32=/usr/lib/wine/wine32-loader
prefix32=$(mktemp -d)/prefix32
boot_seconds=${BRSM_WINE32_BOOT_SECONDS:-600}

work32=$(dirname "$prefix32")

cleanup() {
  # A test ended from outside may leave a folder of a prefix mounted over itself (read-only).
  for dir in "$work32" "$WINEPREFIX"; do
    awk -v d="$dir/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r |
      while read -r mounted; do umount -l "$mounted"; done
  done
  [ -f "$work32/xvfb.pid" ] && kill "$(cat "$work32/xvfb.pid")" 2>/dev/null
  wineserver -k 2>/dev/null
  WINEPREFIX=$prefix32 wineserver -k 2>/dev/null
  [ -f "$work32/keeper.pid" ] && kill "$(cat "$work32/keeper.pid")" 2>/dev/null
  case "$WINEPREFIX" in /tmp/*/prefix) rm -rf "$(dirname "$WINEPREFIX")" ;; esac
  rm -rf "$work32"
}
trap cleanup EXIT

# No crash dialog: a crashing program must simply end.
no_crash_dialog() {
  "$1" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
}
# No window manager runs on the virtual display: Wine draws every window's frame and caption
# itself, as Windows would, instead of leaving them to one.
own_frames() {
  "$1" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
}
# Start the desktop process now, with nothing of ours open: Wine starts it from the first program
# that needs it, and it would inherit (and hold open) that program's output pipes.
start_desktop() {
  "$1" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
}

# running PREFIX PATTERN: whether a process of that Wine prefix has PATTERN in its command line.
running() {
  local p
  for p in /proc/[0-9]*; do
    { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -qF -- "$2" || continue
    { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$1" && return 0
  done
  return 1
}

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds or the deadline passes.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.5
  done
}

# The win32 prefix boots in the background (it is the slow one) while the win64 one is made. Its
# server runs from the start, so the emulated system services start once. A console program that
# waits on an empty pipe keeps the desktop in use: Wine ends the desktop process a moment after
# its last user, and starting it again costs seconds under emulation, for every program. The
# desktop starts only once that program runs; a program that asks for the desktop waits 10 s
# for it, which a loaded machine can miss under emulation: then the server starts over. The
# persistent server writes the new registry out on its own schedule (within half a minute), which
# a quick boot can beat: the boot waits for it.
# The win32 side gets a virtual display of its own when Xvfb is there, so that the two sides'
# tests can run at the same time without their windows meeting (focus, screenshots).
display32=${DISPLAY:-}
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work32/display" >/dev/null 2>&1 &
  echo $! >"$work32/xvfb.pid"
  if wait_for 30 test -s "$work32/display"; then
    display32=":$(cat "$work32/display")"
  else
    echo "wine-session: no display of its own for the win32 side; it shares $display32" >&2
  fi
fi

boot32=""
if [ -x "$wine32" ] && grep -qsx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
  (
    export WINEPREFIX=$prefix32 WINEARCH=win32 WINELOADER=$wine32 DISPLAY=$display32
    booted=0
    for attempt in 1 2; do
      mkdir -p "$prefix32" && wineserver -p &&
        timeout "$boot_seconds" "$wine32" wineboot --init >"$work32/boot.log" 2>&1 &&
        wait_for 120 test -f "$prefix32/system.reg" && { booted=1; break; }
      echo "wine-session: the win32 prefix did not boot (attempt $attempt):" >&2
      tail -n 20 "$work32/boot.log" >&2
      wineserver -k 2>/dev/null
      wineserver -w
      rm -rf "$prefix32"
    done
    [ "$booted" = 1 ] || exit 1
    own_frames "$wine32"
    mkfifo "$work32/keeper"
    for attempt in 1 2 3; do
      no_crash_dialog "$wine32"
      sleep infinity >"$work32/keeper" &
      echo $! >"$work32/keeper.pid"
      "$wine32" cmd.exe <"$work32/keeper" >/dev/null 2>&1 &
      wait_for 300 running "$prefix32" 'system32\cmd.exe' &&
        start_desktop "$wine32" && wait_for 60 running "$prefix32" 'explorer.exe /desktop' &&
        sleep 5 && running "$prefix32" 'explorer.exe /desktop' && exit 0
      echo "wine-session: the win32 desktop did not start (attempt $attempt)" >&2
      kill "$(cat "$work32/keeper.pid")" 2>/dev/null
      wineserver -k
      wineserver -w
      wineserver -p
    done
    exit 1
  ) &
  boot32=$!
else
  echo "wine-session: no 32-bit Wine (wine32 under qemu-user): the i686 tests are skipped" >&2
fi

"$wine" wineboot --init >/dev/null 2>&1
wineserver -w
no_crash_dialog "$wine"
own_frames "$wine"
wineserver -w
wineserver -p
start_desktop "$wine"

if [ -n "$boot32" ]; then
  if wait "$boot32"; then
    export BRSM_WINE32_PREFIX=$prefix32 BRSM_WINE32_LOADER=$wine32 BRSM_WINE32_DISPLAY=$display32
  else
    # 32-bit Wine is installed, so its tests must not pass by being skipped: they fail.
    echo "wine-session: the win32 prefix did not start: the i686 tests fail" >&2
    export BRSM_WINE32_FAILED="the win32 prefix did not start (see the start of the run)"
    WINEPREFIX=$prefix32 wineserver -k 2>/dev/null
  fi
fi
"$@"
