#!/usr/bin/env bash
# Usage: installer_test.sh ROOT BUILD WORK
# The setup program of script/package, run silently under the 32-bit Wine loader (through qemu
# where the kernel runs no 32-bit programs) against a fake player folder that the player's
# registry key names: install, the stand-in host loading what was installed, a second install
# over a user's edited settings, an install refused while the running host holds the DLL, and
# uninstall. Also: two packagings give the same zip. Runs in a copy of the cached 32-bit prefix,
# so the registry keys it writes go nowhere else.
set -uo pipefail
root=$1 build=$2 work=$3

if [ -z "${SLEEVO_I386_READY:-}" ]; then
  exec bash "$root/tests/win32/with-i386.sh" bash "$0" "$@"
fi

fail=0
check() { # what, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
die() { echo "installer_test: $*" >&2; exit 1; }
sha() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }
value() { awk -v k="$2" 'index($0, k "=") == 1 { sub(/\r$/, ""); print substr($0, length(k) + 2); exit }' "$1" 2>/dev/null; }
# The file version of a PE file's version resource (VS_FIXEDFILEINFO, after its signature).
pe_version() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.find(struct.pack('<I', 0xFEEF04BD))
if at < 0: sys.exit(1)
ms, ls = struct.unpack_from('<II', data, at + 8)
print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}")
EOF
}

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# Two packagings of the same build give the same zip, entry for entry and byte for byte.
for n in 1 2; do
  bash "$root/script/package" --no-build --build "$build" --out "$work/dist$n" >"$work/package$n.log" 2>&1 ||
    { cat "$work/package$n.log"; die "script/package failed"; }
done
version=$(sed -n 's/^project(sleevo VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
zip=sleevo-$version-win32.zip setup=$work/dist1/sleevo-$version-setup.exe stage=$work/dist1/stage
check "both packagings give the same zip" \
  [ "$(grep " $zip\$" "$work/dist1/SHA256SUMS")" = "$(grep " $zip\$" "$work/dist2/SHA256SUMS")" ]
check "SHA256SUMS holds the setup program and the zip" \
  bash -c "cd '$work/dist1' && sha256sum --quiet -c SHA256SUMS && [ \$(wc -l <SHA256SUMS) -eq 2 ]"
check "the zip holds the DLL, the picture, the licence and the notices" \
  [ "$(unzip -Z1 "$work/dist1/$zip" | tr '\n' ' ')" = \
    "plugins/gen_sleevo.dll plugins/sleevo/LICENSE.txt plugins/sleevo/THIRD-PARTY-NOTICES.txt plugins/sleevo/audioCover.jpg " ]

# A private prefix: hard links to the cached one, the registry files copied (Wine replaces them
# when it saves, but the copy is cheap and keeps the cache out of reach whatever it does).
cached=$(bash "$root/tests/win32/prefix.sh") || exit 75
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cp -al "$cached" "$WINEPREFIX" || die "cannot copy the prefix"
for f in "$WINEPREFIX"/*.reg; do cp --remove-destination "$cached/${f##*/}" "$f"; done
wine=/usr/lib/wine/wine wineserver=/usr/lib/wine/wineserver
xvfb_pid='' host_pid=''
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  "$wineserver" -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
fdfile=$work/display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
[ -s "$fdfile" ] || die "Xvfb did not start"
export DISPLAY=":$(head -n1 "$fdfile")"

# Each Windows program runs to its end, and so does whatever it started (the uninstaller
# runs from a copy of itself).
run() { "$wine" "$@" >>"$work/wine.log" 2>&1; local rc=$?; "$wineserver" -w; return $rc; }
winpath() { echo "Z:${1//\//\\}"; }

player=$work/player plugins=$work/player/plugins sleevo=$work/player/plugins/sleevo
mkdir -p "$player"
cp "$build/tools/standin-host/standin-host.exe" "$player/winamp.exe"
run reg add 'HKCU\Software\Winamp' /ve /d "$(winpath "$player")" /f || die "cannot write the player's key"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sleevo'

installed_files=(gen_sleevo.dll sleevo/audioCover.jpg sleevo/LICENSE.txt sleevo/THIRD-PARTY-NOTICES.txt)
same_as_package() { for f in "${installed_files[@]}"; do cmp -s "$stage/plugins/$f" "$plugins/$f" || return 1; done; }

# 1. A silent install finds the folder through the registry.
run "$setup" /S
check "silent install: exit status 0" [ $? -eq 0 ]
check "silent install: the packaged files are in the registered player folder" same_as_package
check "silent install: the uninstaller is there" [ -f "$sleevo/uninstall-sleevo.exe" ]
check "the installed DLL's file version is $version" [ "$(pe_version "$plugins/gen_sleevo.dll")" = "$version" ]
"$wine" reg query "$uninstall_key" /v DisplayVersion >"$work/uninstall-entry.txt" 2>>"$work/wine.log"
check "Add/Remove Programs entry with version $version" grep -q "DisplayVersion.*REG_SZ.*$version" "$work/uninstall-entry.txt"

# 2. The stand-in host, started from that folder, loads what was installed. While it holds the
# DLL, an install changes nothing: the picture, replaced here by other bytes, stays as it is, and
# so does the DLL (step 3 shows that an install does put the picture back).
printf 'not the picture' >"$work/marker"
cp "$work/marker" "$sleevo/audioCover.jpg"
dll_sum=$(sha "$plugins/gen_sleevo.dll")
bash "$root/script/host" --dir "$player" --build "$build" --installed --log "$work/host.log" \
  --state "$work/host.state" >"$work/host.out" 2>&1 &
host_pid=$!
for _ in $(seq 1200); do
  grep -aq '^init -> ' "$work/host.log" 2>/dev/null && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.5
done
if grep -aq '^init -> ' "$work/host.log" 2>/dev/null; then
  "$wine" "$setup" /S >>"$work/wine.log" 2>&1
  rc=$?
  check "install while the host runs: refused (exit status $rc)" [ $rc -ne 0 ]
  check "install while the host runs: the picture and the DLL untouched" \
    [ "$(sha "$sleevo/audioCover.jpg") $(sha "$plugins/gen_sleevo.dll")" = "$(sha "$work/marker") $dll_sum" ]
  (cd "$player" && "$wine" "$player/standin-host.exe" --remote close >/dev/null 2>&1)
else
  check "the host started with the installed plug-in" false
fi
wait "$host_pid"
check "the host closed with status 0" [ $? -eq 0 ]
host_pid=''
"$wineserver" -w
check "the host loaded Sleevo's plug-in from the player folder" \
  [ "$(value "$work/host.state" plugin.description)" = 'Sleevo (GEN_SLEEVO.DLL)' ]
check "its init returned 0 and its quit was called" \
  [ "$(value "$work/host.state" plugin.init)/$(value "$work/host.state" plugin.quit)" = 0/called ]

# /D= wins over the registry; a folder without winamp.exe only draws a warning in the details.
run "$setup" /S "/D=$(winpath "$work/elsewhere")"
rc=$?
check "install with /D=: exit status 0 ($rc), the DLL in that folder" \
  eval '[ $rc -eq 0 ] && cmp -s "$stage/plugins/gen_sleevo.dll" "$work/elsewhere/plugins/gen_sleevo.dll"'

# 3. A second install keeps the user's edited settings, which the plug-in wrote at quit. The
# folder comes from the uninstaller the player's own setup registered, this time.
printf '[Test]\r\nEditedByHand=1\r\n' >>"$sleevo/cover.ini"
printf 'Some Artist - Some Album\r\n' >>"$sleevo/blacklist.txt"
user_files() { echo "$(sha "$sleevo/cover.ini") $(sha "$sleevo/blacklist.txt")"; }
user_sums=$(user_files)
run reg delete 'HKCU\Software\Winamp' /f || die "cannot remove the player's key"
run reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp' /v UninstallString \
  /d "\"$(winpath "$player")\\UninstWA.exe\"" /f || die "cannot write the player's uninstaller entry"
run "$setup" /S
check "second install: exit status 0" [ $? -eq 0 ]
check "second install: the packaged files in place again" same_as_package
check "second install: the user's cover.ini and blacklist.txt unchanged" [ "$(user_files)" = "$user_sums" ]

# 4. A silent uninstall removes what was installed and keeps the user's files.
run "$sleevo/uninstall-sleevo.exe" /S
check "silent uninstall: exit status 0" [ $? -eq 0 ]
left=''
for f in "${installed_files[@]}" sleevo/uninstall-sleevo.exe; do [ -e "$plugins/$f" ] && left+=" $f"; done
check "silent uninstall: nothing installed is left${left:+ (left:$left)}" [ -z "$left" ]
check "silent uninstall: cover.ini and blacklist.txt kept as they were" [ "$(user_files)" = "$user_sums" ]
run reg query "$uninstall_key"
check "silent uninstall: the Add/Remove Programs entry is gone" [ $? -ne 0 ]

[ $fail -eq 0 ] && echo "installer_test: all checks passed"
exit $fail
