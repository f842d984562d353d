#!/usr/bin/env bash
# wine-session.sh COMMAND...: runs COMMAND with a fresh, throwaway Wine prefix and one running
# wineserver. Run it under a display (xvfb-run). The prefix is removed at the end.
set -uo pipefail
export WINEPREFIX=${WINEPREFIX:-$(mktemp -d)/prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
cleanup() {
  wineserver -k 2>/dev/null
  case "$WINEPREFIX" in /tmp/*/prefix) rm -rf "$(dirname "$WINEPREFIX")" ;; esac
}
trap cleanup EXIT
"$wine" wineboot --init >/dev/null 2>&1
wineserver -w
# No crash dialog: a crashing program must simply end.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
# No window manager runs on the virtual display: Wine draws every window's frame and caption
# itself, as Windows would, instead of leaving them to one.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
wineserver -p
# Start the desktop process now, with nothing of ours open: Wine starts it from the first program
# that needs it, and it would inherit (and hold open) that program's output pipes.
"$wine" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
"$@"
