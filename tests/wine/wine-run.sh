#!/usr/bin/env bash
# Usage: wine-run.sh PROGRAM [ARGS...]
# Runs a Windows program under wine64 on an Xvfb display of its own, started here and stopped
# after, with a Wine prefix of the program's own under the build folder (WINEPREFIX names
# another): the Wine tests run side by side, and the prefix's wineserver is stopped at the end.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prog=$1; shift
export WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$prog")" && pwd)/wineprefix-$(basename "$prog" .exe)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -n "$wine" ] || { echo "wine64 is not installed"; exit 1; }

xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "${fdfile:-}" ] && rm -f "$fdfile"
}
trap cleanup EXIT
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
[ -s "$fdfile" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"

wineserver_bin="${wine%/*}/wineserver"
[ -x "$wineserver_bin" ] || wineserver_bin=wineserver

"$here/../../script/wine-prefix" "$wine" "$WINEPREFIX"
"$wine" "$prog" "$@"
rc=$?
"$wineserver_bin" -k >/dev/null 2>&1 || true
exit $rc
