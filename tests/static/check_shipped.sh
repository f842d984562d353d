#!/usr/bin/env bash
# check_shipped.sh DLL EXE TOOL: static checks of the shipped 32-bit binaries. The plug-in must
# be a PE32 library for Intel 386 exporting its three entry points by plain name; all three must
# import only Windows system libraries; the plug-in must carry its about picture, the launcher the
# library, its icon and its version; the terminal tool must be a console program.
set -uo pipefail
export LC_ALL=C  # tool output in English, whatever the caller's locale
dll=$1 exe=$2 tool=$3
tools=i686-w64-mingw32
fail=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}" >/dev/null 2>&1; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}

for f in "$dll" "$exe" "$tool"; do
  check "$(basename "$f") is PE32 for Intel 386" grep -q 'file format pei-i386' <("$tools-objdump" -f "$f")
  imports=$("$tools-objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  others=$(echo "$imports" | grep -vxE 'kernel32\.dll|ntdll\.dll|user32\.dll|gdi32\.dll|comctl32\.dll|shell32\.dll|advapi32\.dll|ole32\.dll|oleaut32\.dll|comdlg32\.dll|shlwapi\.dll|msvcrt\.dll|version\.dll|winmm\.dll')
  check "$(basename "$f") imports only system libraries ($(echo $imports))" test -z "$others"
done

check "$(basename "$dll") is a library" grep -qx $'\tDLL' <("$tools-objdump" -p "$dll" | sed -n '/^Characteristics/,/^$/p')
check "$(basename "$dll") is PE32 (magic 010b)" grep -q 'Magic.*010b.*(PE32)' <("$tools-objdump" -p "$dll")
exports=$("$tools-objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
check "exports are exactly InitDLL InstallDirectory winampVisGetHeader (got: $exports)" \
  test "$exports" = "InitDLL InstallDirectory winampVisGetHeader "

check "$(basename "$dll") carries its about picture TAVRIN_JPG of type JPEG" \
  grep -qx '"TAVRIN_JPG" "JPEG"' <("$tools-windres" -i "$dll" -O rc 2>/dev/null)

check "$(basename "$tool") is a console program" grep -q 'Subsystem.*(Windows CUI)' <("$tools-objdump" -p "$tool")
check "$(basename "$exe") is a windowed program" grep -q 'Subsystem.*(Windows GUI)' <("$tools-objdump" -p "$exe")
rc=$("$tools-windres" -i "$exe" -O rc 2>/dev/null)
check "launcher carries resource VIS_DLL of type DLL" grep -qx '"VIS_DLL" "DLL"' <<<"$rc"
check "launcher carries an icon" grep -qE 'ICON|GROUP_ICON' <<<"$rc"
check "version resource is Bulgarian, code page 1251" grep -q 'VALUE "Translation", 0x402, 1251' <<<"$rc"
for v in 'FileVersion", "2.0.0.0' 'ProductVersion", "2.0.0.0' 'FileDescription", "brasmolt v2.0 Engine' \
         'ProductName", "brasmolt v2.0 Engine' 'OriginalFilename", "brasmoltv20.exe'; do
  check "version string $v\"" grep -qF "$v" <<<"$rc"
done

# The application manifest (resource type 24, id 1): no elevation asked, the systems from Vista
# to Windows 10 (whose entry stands for 11 too), common controls 6 for themed boxes.
check "launcher carries a manifest (type 24, id 1)" grep -qE '^1 24' <<<"$rc"
manifest=$(grep -ao '<assembly.*</assembly>' <(tr -d '\r\n' <"$exe"))
check "manifest runs as invoker" grep -q 'level="asInvoker"' <<<"$manifest"
for os_id in e2011457-1546-43c5-a5fe-008deee3d3f0 35138b9a-5d96-4fbd-8e2d-a2440225f93a \
             4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
             8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  check "manifest names supported system {$os_id}" grep -q "supportedOS Id=\"{$os_id}\"" <<<"$manifest"
done
check "manifest depends on common controls 6" \
  grep -qE 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest"
exit $fail
