#!/usr/bin/env bash
# Usage: check_dll.sh DLL OBJDUMP
# Fails unless the DLL is 32-bit, exports exactly winampGetGeneralPurposePlugin and imports only
# DLLs that every Windows installation has.
set -euo pipefail
dll=$1 objdump=$2
dump=$("$objdump" -p "$dll")
fail=0

grep -q 'file format pei-i386' <<<"$("$objdump" -f "$dll")" || { echo "not a 32-bit x86 PE file"; fail=1; }

# Export names: the rows after "[Ordinal/Name Pointer] Table".
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t&&NF==0{t=0}' <<<"$dump")
echo "exports: ${exports:-<none>}"
[ "$exports" = "winampGetGeneralPurposePlugin" ] || { echo "expected exactly one export, winampGetGeneralPurposePlugin"; fail=1; }

system_dlls=' kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll comctl32.dll comdlg32.dll wininet.dll msvcrt.dll ws2_32.dll version.dll '
imports=$(grep -E '^\s*DLL Name:' <<<"$dump" | awk '{print tolower($3)}' | sort -u)
echo "imports:" $imports
[ -n "$imports" ] || { echo "no import table found"; fail=1; }
for d in $imports; do
  case "$system_dlls" in
    *" $d "*) ;;
    *) echo "imports a DLL that is not part of Windows: $d"; fail=1 ;;
  esac
done
exit $fail
