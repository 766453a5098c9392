#!/usr/bin/env bash
# Usage: prefix.sh [--fresh]
# Prints the folder of a ready 32-bit Wine prefix for the win32 build, making it first when
# needed. It lives in the user's cache, outside any clone, so that later runs (CI's fresh clones
# on the same machine among them) reuse it: making one takes seconds natively but about a minute
# under the emulator. One prefix per Wine version; a prefix without the stamp written
# after a complete boot, or without its system DLLs, is made again. --fresh makes it again anyway.
# Run it where 32-bit programs execute (with-i386.sh). Exits 75 when Wine could not make the
# prefix: that is Wine or the emulator failing, never the plug-in.
set -uo pipefail
fresh=no
[ "${1:-}" = --fresh ] && fresh=yes

say() { echo "prefix.sh: $*" >&2; }
wine=/usr/lib/wine/wine
[ -x "$wine" ] || { say "the 32-bit Wine loader is not installed (run script/bootstrap)"; exit 75; }
version=$(dpkg-query -W -f='${Version}' wine32:i386 2>/dev/null) || version=''
[ -n "$version" ] || version=$("$wine" --version 2>/dev/null) || version=unknown
cache=${XDG_CACHE_HOME:-$HOME/.cache}/sleevo
home=$cache/wine32-${version//[^A-Za-z0-9.+-]/_}
prefix=$home/prefix
mkdir -p "$home" || { say "cannot create $home"; exit 75; }

export WINEPREFIX=$prefix WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# Neither Mono nor Gecko: the plug-in needs no .NET or HTML engine, and both would be downloads.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wineserver=/usr/lib/wine/wineserver

ready() {
  [ -f "$home/ready" ] && [ -f "$prefix/system.reg" ] && [ -f "$prefix/user.reg" ] &&
    [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ]
}

exec 9>"$home.lock"
flock 9
if [ $fresh = yes ] || ! ready; then
  [ $fresh = yes ] || [ ! -e "$prefix" ] || say "the cached prefix $prefix is incomplete: making it again"
  "$wineserver" -k >/dev/null 2>&1
  rm -rf "$prefix" "$home/ready"
  # Prefixes of other Wine versions are of no further use.
  for old in "$cache"/wine32-*; do
    [ "$old" = "$home" ] || [ "$old" = "$home.lock" ] || rm -rf "$old"
  done
  say "making a 32-bit Wine prefix in $prefix (seconds natively, about a minute under the emulator)"
  started=$SECONDS
  limit=${SLEEVO_PREFIX_TIMEOUT:-1800}
  # wineboot may return early, even with an error, while the boot goes on in the background: wait
  # for the server and judge the prefix by its files instead.
  # Wine's own errors go to the log (and to the message below when this fails).
  WINEDEBUG=${SLEEVO_PREFIX_WINEDEBUG:-err+all} timeout "$limit" "$wine" wineboot -i >"$home/wineboot.log" 2>&1 9>&-
  # Under the emulator the loader can give up before its server runs: until the system DLLs are
  # there, an idle server says nothing. Wait while any program of this prefix still runs.
  alive() { grep -lszx "WINEPREFIX=$prefix" /proc/[0-9]*/environ >/dev/null 2>&1; }
  until [ -f "$prefix/system.reg" ] && [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ]; do
    [ $((SECONDS - started)) -lt "$limit" ] || break
    sleep 5
    alive || sleep 30
    alive || break
  done
  timeout "$limit" "$wineserver" -w 9>&-
  # The stand-in host runs in a Wine desktop of the screen's size: on a display of our own there
  # is no window manager to draw captions. script/host adds this itself, but every extra Wine
  # program costs about a minute under the emulator.
  timeout 600 "$wine" reg add 'HKCU\Software\Wine\AppDefaults\standin-host.exe\Explorer' \
    /v Desktop /d Sleevo /f >>"$home/wineboot.log" 2>&1 9>&-
  timeout 600 "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Sleevo /d 1024x768 /f \
    >>"$home/wineboot.log" 2>&1 9>&-
  timeout 600 "$wineserver" -w 9>&-
  touch "$home/ready"
  if ! ready || ! grep -qF 'standin-host.exe\\Explorer' "$prefix/user.reg"; then
    rm -f "$home/ready"
    say "Wine did not finish making the prefix within $((SECONDS - started)) s; its log:"
    tail -n 20 "$home/wineboot.log" >&2
    exit 75
  fi
  say "prefix ready after $((SECONDS - started)) s"
fi
echo "$prefix"
