#!/usr/bin/env bash
# Usage: wide_path_test.sh VERSION BUILD SOURCE
# Tracks in folders and with names in Japanese characters, which the ANSI code page cannot hold,
# played by the stand-in host of the given version (hex) through script/host. From version 5000
# the host hands out wide paths: each track's embedded cover, then its folder.jpg, shows. Below
# it the 8-bit path cannot name the file: no lookup runs and the default picture stays.
set -uo pipefail
version=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
source "$src/tools/demo/common.sh"
work=$(mktemp -d "$build/wide-path-$version-XXXXXX")
trap 'rm -rf "$work"' EXIT
dir=$work/player
mkdir -p "$dir/plugins/sleevo"
export WINEPREFIX=$build/wineprefix-wide-path-$version
unset DISPLAY
py=/usr/bin/python3; [ -x $py ] || py=python3
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi; }
winpath() { local p; p=$(realpath -m -- "$1"); printf 'Z:%s' "${p//\//\\}"; }

lib=$work/音楽
mkdir -p "$lib/日本の歌" "$lib/写真"
ffmpeg -hide_banner -loglevel error -y -f lavfi -t 2 -i anullsrc=r=22050:cl=mono -c:a libmp3lame -b:a 32k \
  -id3v2_version 0 "$work/silent.mp3" || { echo "FAILED: no track made"; exit 1; }
"$convert_bin" -size 300x300 xc:'#C03060' "$work/tag.jpg"
"$convert_bin" -size 300x300 xc:'#30C060' "$lib/写真/folder.jpg"
cp "$work/silent.mp3" "$lib/日本の歌/東京.mp3"
cp "$work/silent.mp3" "$lib/写真/大阪.mp3"
$py - "$lib/日本の歌/東京.mp3" "$work/tag.jpg" "$lib/写真/大阪.mp3" <<'PY' || { echo "FAILED: no tags written"; exit 1; }
import sys
from mutagen.id3 import ID3, TPE1, TALB, APIC
for path, artist, album, picture in ((sys.argv[1], "歌手", "アルバム", sys.argv[2]), (sys.argv[3], "写真家", "写真集", None)):
    tag = ID3()
    tag.add(TPE1(encoding=3, text=[artist]))
    tag.add(TALB(encoding=3, text=[album]))
    if picture:
        tag.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=open(picture, "rb").read()))
    tag.save(path, v2_version=3)
PY
printf '[General]\r\nActive=1\r\n' >"$dir/plugins/sleevo/cover.ini"

bash "$src/script/host" --no-seed --build "$build" --dir "$dir" --version "$version" --quit-after 8 \
  --state "$work/end.state" --log "$work/host.log" \
  --at 2500 "state $(winpath "$work/step0.state")" --shot-at 2500 "$work/step0.png" \
  --at 3000 "play 1" \
  --at 5500 "state $(winpath "$work/step1.state")" --shot-at 5500 "$work/step1.png" \
  "$lib/日本の歌/東京.mp3" "$lib/写真/大阪.mp3" >"$work/host.out" 2>&1
rc=$?
check "the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
wide=$([ $((16#$version)) -ge $((16#5000)) ] && echo yes || echo no)
for n in 0 1; do
  st=$work/step$n.state shot=$work/step$n.png
  check "step $n: the host plays the track" "[ \"\$(state_value '$st' player.index)\" = $n ]"
  if [ "$wide" = yes ]; then
    want=$([ $n -eq 0 ] && echo '#C03060' || echo '#30C060')
    share=$(colour_share "$shot" "$(picture_box "$st")" "$want")
    echo "  step $n: $want share $share"
    check "step $n: the track's cover shows ($want)" "at_least '$share' 0.9"
  else
    px=$(default_label_pixels "$shot" "$st")
    echo "  step $n: default label pixels $px"
    check "step $n: an old host's 8-bit path names no file: the default picture stays" "[ \"\${px:-0}\" -ge 2000 ]"
  fi
done
asked=$(grep -cF 'wide path (214)?' "$work/host.log" || true)
if [ "$wide" = yes ]; then
  check "the wide path was asked for" "[ \"\${asked:-0}\" -ge 1 ]"
else
  check "an old host is not asked for the wide path" "[ \"\${asked:-0}\" -eq 0 ]"
fi
if [ $fail -ne 0 ]; then echo "--- script/host said:"; cat "$work/host.out"; echo "--- host log:"; cat "$work/host.log"; fi
exit $fail
