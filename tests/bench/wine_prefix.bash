# Sourced by the benchmarks that run Windows programs, after they set `work` (their scratch
# folder): `wine` is the wine64 loader (BRSM_WINE overrides it); a Wine prefix of their own is made
# when none is given in WINEPREFIX, and it and `work` are removed at the end.
wine=${BRSM_WINE:-/usr/lib/wine/wine64}
own_prefix=0
cleanup() {
  if [ "$own_prefix" = 1 ]; then wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$(mktemp -d) own_prefix=1
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$wine" wineboot --init >/dev/null 2>&1
  wineserver -w
fi
export WINEDEBUG=${WINEDEBUG:--all}
