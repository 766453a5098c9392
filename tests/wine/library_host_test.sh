#!/usr/bin/env bash
# Usage: library_host_test.sh SCENARIO BUILD SOURCE
# The win64 plug-in in the stand-in host under wine64, playing tracks of the generated sample
# library (tools/demo/make_library.py) through script/host, with the cover sites served on
# 127.0.0.1 and reached through WinInet by the prefix's proxy setting.
#   tracks         each track in turn: the cover from the tag, kept after tags whose picture
#                  cannot be shown, folder.jpg, the covers folder, downloaded from the site (with
#                  the progress bar meanwhile), none on the site (default picture, blacklisted);
#                  checked by the colours in screenshots, then cover.ini, blacklist.txt and
#                  the downloaded file after quit
#   options-close  Options from the cover menu, then the host window closes under the dialog:
#                  the host exits normally and cover.ini is written
#   quit-download  the host closes while a download waits on a site that never answers; prints
#                  how long quit took
#   announce       with the watcher's timer at 10 s, the host's announcement of each file it
#                  starts brings the cover within a second; a host that announces nothing gets it
#                  at the tick
#   formats        a FLAC, an M4A, an Opus, an Ogg Vorbis and a WavPack track show the cover inside
#                  them, an Opus track the covers folder's; a file of a type nothing of ours
#                  reads gets its artist and album from the host (its file information, asked
#                  in wide text) and its cover from the covers folder
#   tag-changed    the playing track's picture is rewritten and the host says its tag may have
#                  changed (3005): the new picture shows
#   hostile        a crafted M4A (200,000 nested moov atoms), a FLAC flood (4 M empty metadata
#                  blocks) and an MP3 whose tag claims more than the file holds, between normal
#                  tracks: each shows the default picture, never the cover before it, and the
#                  track after them its own
set -uo pipefail
scenario=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
source "$src/tools/demo/common.sh"
work=$(mktemp -d "$build/library-$scenario-XXXXXX")
cleanup() { stop_cover_sites; rm -rf "$work"; }
trap cleanup EXIT
dir=$work/player
mkdir -p "$dir/plugins/sleevo"
export WINEPREFIX=$build/wineprefix-library-$scenario
unset DISPLAY  # script/host starts a display of its own
py=/usr/bin/python3; [ -x $py ] || py=python3
fail=0

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi
}
winpath() { local p; p=$(realpath -m -- "$1"); printf 'Z:%s' "${p//\//\\}"; }
ini_has() { tr -d '\r' <"$ini" | grep -qxF -- "$1"; }
host() {
  bash "$src/script/host" --no-seed --build "$build" --dir "$dir" --proxy "127.0.0.1:$cover_sites_port" \
    --state "$work/end.state" --log "$work/host.log" "$@" >"$work/host.out" 2>&1
}

# The tracks of keys, one every two seconds, with a state file and a screenshot 1.5 s into each.
schedule_keys() {
  playlist=() args=()
  local n=0 key shot
  for key in "${keys[@]}"; do
    playlist+=("${track[$key]}")
    [ "$n" -gt 0 ] && args+=(--at "$((n * 2000))" "play $n")
    shot=$((n * 2000 + 1500))
    args+=(--at "$shot" "state $(winpath "$work/step$n.state")" --shot-at "$shot" "$work/step$n.png")
    n=$((n + 1))
  done
}
# Each step played its track and shows its colour, or the default picture.
check_keys() {
  local n=0 key st share px
  for key in "${keys[@]}"; do
    st=$work/step$n.state
    check "step $n ($key): the host plays it" "[ \"\$(state_value '$st' player.index)\" = $n ]"
    if [ "${colour[$key]}" = default ]; then
      px=$(default_label_pixels "$work/step$n.png" "$st")
      echo "  $key: default label pixels $px"
      check "step $n ($key): the default picture shows" "[ \"\${px:-0}\" -ge 2000 ]"
    else
      share=$(colour_share "$work/step$n.png" "$(picture_box "$st")" "${colour[$key]}")
      echo "  $key: ${colour[$key]}: $share"
      check "step $n ($key): the window shows ${colour[$key]}" "at_least '$share' 0.9"
    fi
    n=$((n + 1))
  done
}

ini=$dir/plugins/sleevo/cover.ini
covers=$work/lib/covers
sites=(caratulas-audio.example cover-archiv.example caratulas-metal.example okladki.example coverartarchive.org itunes.apple.com deezer.com)
$py "$src/tools/demo/make_library.py" --out "$work/lib" --broken $([ "$scenario" = formats ] || [ "$scenario" = hostile ] && echo --formats) || { echo "FAILED: the library was not made"; exit 1; }
declare -A track colour
# Fields may be empty: the tabs become a separator that read does not merge.
while IFS=$'\037' read -r key path _ _ c _; do track[$key]=$path; colour[$key]=$c; done < <(tr '\t' '\037' <"$work/lib/manifest.tsv")

# The plug-in set up as a user would: covers folder, the Internet search on one site only.
{
  printf '[General]\r\nActive=1\r\nGetFromNet=1\r\nCoversDir=%s\r\n\r\n[grabbers]\r\n' "$(winpath "$covers")"
  for s in "${sites[@]}"; do printf '%s=%d\r\n' "$s" "$([ "$s" = caratulas-metal.example ] && echo 1 || echo 0)"; done
} >"$ini"

routes=$work/lib/site-routes.json
if [ "$scenario" = quit-download ]; then
  # The search for the downloaded track's artist is accepted and never answered.
  routes=$work/hang.json
  printf '{"routes": [{"host": "caratulas-metal.example", "method": "POST", "path": "/caratulas.html", "body": "Busca=Purple Static", "behaviour": "hang"}]}\n' >"$routes"
fi
start_cover_sites "$work" "$routes" || { echo "FAILED: the cover sites did not start: $cover_sites_error"; exit 1; }

case $scenario in
tracks)
  # key, delay of play (ms after init), delay of the screenshot
  steps=(
    "tag 0 2000"
    "png-in-tag 2500 4500"
    "cut-jpeg-in-tag 5000 7000"
    "folder 7500 9500"
    "covers-front 10000 12000"
    "download 12500 19500"
    "blacklisted 20000 22500"
  )
  playlist=() args=()
  n=0
  for s in "${steps[@]}"; do
    read -r key at shot <<<"$s"
    playlist+=("${track[$key]}")
    [ "$n" -gt 0 ] && args+=(--at "$at" "play $n")
    args+=(--at "$shot" "state $(winpath "$work/step$n.state")" --shot-at "$shot" "$work/step$n.png")
    n=$((n + 1))
  done
  # While the downloaded picture arrives (the site sends it over four seconds).
  args+=(--shot-at 14000 "$work/bar.png" --at 14000 "state $(winpath "$work/bar.state")")
  host --quit-after 24 "${args[@]}" "${playlist[@]}"
  rc=$?
  check "the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  previous=''
  n=0
  for s in "${steps[@]}"; do
    read -r key _ _ <<<"$s"
    st=$work/step$n.state shot=$work/step$n.png
    check "step $n ($key): the host plays it and holds the file open" \
      "[ \"\$(state_value '$st' player.index)\" = $n ] && [ \"\$(state_value '$st' player.file.open)\" = 1 ]"
    box=$(picture_box "$st")
    want=${colour[$key]}
    [ "$want" = keep ] && want=$previous
    if [ "$want" = default ]; then
      px=$(default_label_pixels "$shot" "$st")
      echo "  $key: default label pixels $px"
      check "step $n ($key): the default picture shows" "[ \"\${px:-0}\" -ge 2000 ]"
    else
      share=$(colour_share "$shot" "$box" "$want")
      echo "  $key: $want in $box: $share"
      check "step $n ($key): the window shows $want" "at_least '$share' 0.9"
      previous=$want
    fi
    n=$((n + 1))
  done
  # The status line is black with a line of text, the bar fills it with its own face.
  dark=$(colour_share "$work/bar.png" "$(status_box "$work/bar.state")" '#000000')
  echo "  during the download: black share of the status line $dark"
  check "the progress bar covers the status line during the download" "! at_least '$dark' 0.3"
  dark=$(colour_share "$work/step5.png" "$(status_box "$work/step5.state")" '#000000')
  check "and is gone once the cover shows" "at_least '$dark' 0.6"

  down="$covers/Purple Static/Purple Static - From The Net-front.jpg"
  check "the downloaded cover is in the covers folder, as the site sent it" "cmp -s '$down' '$work/lib/site/21.jpg'"
  cover_sites_requests >"$work/requests.txt"
  check "the site was searched through the proxy, and the picture fetched" \
    "grep -qx 'POST caratulas-metal.example /caratulas.html Busca=Purple Static' '$work/requests.txt' && grep -qx 'GET imagenes-metal.example /m/21.jpg ' '$work/requests.txt'"
  check "the site was asked for the unknown album, and no other site was" \
    "grep -q 'Busca=Unknown Artist' '$work/requests.txt' && ! grep -vq 'metal.example' '$work/requests.txt'"
  check "the cover no site has is on the blacklist" "grep -qx $'UNKNOWN ARTIST - LOST ALBUM-FRONT\r' '$dir/plugins/sleevo/blacklist.txt'"
  check "nothing else is on the blacklist" "[ \$(wc -l <'$dir/plugins/sleevo/blacklist.txt') -eq 1 ]"
  check "cover.ini keeps the covers folder, the search and the one site" \
    "ini_has 'CoversDir=$(winpath "$covers")' && ini_has GetFromNet=1 && ini_has caratulas-metal.example=1 && ini_has caratulas-audio.example=0 && ini_has cover-archiv.example=0 && ini_has okladki.example=0"
  ;;
announce)
  # The timer's first tick comes 10 s after init: before it only an announcement leads to a look.
  sed -i 's/^\[General\]\r$/[General]\r\nTimer.Interval=10000\r/' "$ini"
  for mode in announce quiet; do
    extra=(); [ $mode = quiet ] && extra=(--no-announce)
    host --quit-after 13 --stopped "${extra[@]}" --at 1000 "play 0" --shot-at 1900 "$work/$mode-0.png" \
      --at 1900 "state $(winpath "$work/$mode-0.state")" --at 4000 "play 1" --shot-at 4900 "$work/$mode-1.png" \
      --at 4900 "state $(winpath "$work/$mode-1.state")" --shot-at 11500 "$work/$mode-2.png" \
      "${track[tag]}" "${track[folder]}"
    rc=$?
    check "$mode: the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
    share() { colour_share "$work/$mode-$1.png" "$(picture_box "$work/$mode-${2:-$1}.state")" "${colour[$3]}"; }
    red=$(share 0 0 tag) green=$(share 1 1 folder) late=$(share 2 1 folder)
    echo "  $mode: 0.9 s after the first track: ${colour[tag]} $red; 0.9 s after the second: ${colour[folder]} $green; after the tick: $late"
    if [ $mode = announce ]; then
      check "announced: each track's cover shows within 0.9 s" "at_least '$red' 0.9 && at_least '$green' 0.9"
    else
      check "not announced: neither cover shows before the tick" "! at_least '$red' 0.1 && ! at_least '$green' 0.1"
      check "and the tick brings the second track's" "at_least '$late' 0.9"
    fi
  done
  ;;
formats)
  keys=(flac m4a opus vorbis wavpack opus-covers player-info)
  # The host names the module file by its Windows path.
  while IFS=$'\t' read -r path field value; do
    printf '%s\t%s\t%s\n' "$(winpath "$path")" "$field" "$value"
  done <"$work/lib/file-info.tsv" >"$work/file-info.tsv"
  schedule_keys
  host --quit-after 16 --file-info "$work/file-info.tsv" "${args[@]}" "${playlist[@]}"
  rc=$?
  check "the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  check_keys
  check "the host was asked for the module's artist and album in wide text, and answered" \
    "grep -q 'file info (3026) artist of .*Module Days.mod? -> Olive Tracker' '$work/host.log' && grep -q 'file info (3026) album of .*Module Days.mod? -> Module Days' '$work/host.log'"
  check "and only for the module: every other track was read by the plug-in itself" \
    "[ \$(grep -c 'file info' '$work/host.log') -eq 2 ]"
  ;;
tag-changed)
  new='#2060F0'
  convert -size 300x300 "xc:$new" "$work/new.jpg" || { echo "FAILED: no picture made"; exit 1; }
  host --quit-after 14 --at 1500 "state $(winpath "$work/step0.state")" --shot-at 1500 "$work/step0.png" \
    --at 7000 tag-changed --at 8500 "state $(winpath "$work/step1.state")" --shot-at 8500 "$work/step1.png" \
    "${track[tag]}" &
  hpid=$!
  # The picture is rewritten once the host took the first shot (a BMP it writes at once; the PNG
  # is made after it quits), well before its word at 7 s.
  for _ in $(seq 600); do [ -s "$work/step0.png.bmp" ] || [ -s "$work/step0.png" ] && break; sleep 0.1; done
  $py - "${track[tag]}" "$work/new.jpg" <<'PY'
import sys
from mutagen.id3 import APIC, ID3
tag = ID3(sys.argv[1])
tag.delall("APIC")
with open(sys.argv[2], "rb") as f:
    tag.add(APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=f.read()))
tag.save(sys.argv[1])
PY
  wait $hpid
  rc=$?
  check "the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  share=$(colour_share "$work/step0.png" "$(picture_box "$work/step0.state")" "${colour[tag]}")
  echo "  before: ${colour[tag]}: $share"
  check "before the word: the old picture" "at_least '$share' 0.9"
  share=$(colour_share "$work/step1.png" "$(picture_box "$work/step1.state")" "$new")
  echo "  after: $new: $share"
  check "after the word: the new picture" "at_least '$share' 0.9"
  check "the host sent the word" "grep -q 'tag-changed .*Tagged.mp3' '$work/host.log'"
  ;;
hostile)
  $py - "$work/lib/crafted.m4a" "$work/lib/flood.flac" "${track[tag]}" "$work/lib/damaged.mp3" <<'PY'
import struct, sys
with open(sys.argv[3], "rb") as f:
    damaged = bytearray(f.read())
damaged[6] = 0x7F  # the ID3v2 size now passes the end of the file
with open(sys.argv[4], "wb") as f:
    f.write(damaged)
depth = 200000
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack(">I", 20) + b"ftypM4A " + struct.pack(">I", 0) + b"M4A ")
    f.write(b"".join(struct.pack(">I", 8 * (depth - i)) + b"moov" for i in range(depth)))
with open(sys.argv[2], "wb") as f:
    f.write(b"fLaC" + b"\x00" + (34).to_bytes(3, "big") + bytes(34) + b"\x03\x00\x00\x00" * 4000000)
PY
  track[crafted]=$work/lib/crafted.m4a track[flood]=$work/lib/flood.flac track[damaged]=$work/lib/damaged.mp3
  colour[crafted]=default colour[flood]=default colour[damaged]=default
  keys=(flac crafted flood m4a damaged tag)
  schedule_keys
  host --quit-after 16 "${args[@]}" "${playlist[@]}"
  rc=$?
  check "the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  check_keys
  ;;
options-close)
  title='Sleevo for Winamp 2/5         v1.0'
  # The menu's last item is Close, the one above it Options.
  host --quit-after 8 --at 1500 context-menu --at 2500 "keys up up enter" --at 3500 "find-window $title" \
    --shot-at 3600 "$work/dialog.png" --at 4500 close "${track[tag]}"
  rc=$?
  check "the dialog was open when the host closed" "grep -q 'find-window $title: 1 found' '$work/host.log'"
  check "the host exited normally after quit" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  check "the host's own configure command was not used" "[ \"\$(state_value '$work/end.state' plugin.config)\" = 0 ]"
  check "cover.ini was written at quit" "ini_has '[grabbers_order]' && ini_has 'left=0' && ini_has GetFromNet=1"
  ;;
quit-download)
  host --quit-after 30 --at 4000 close "${track[download]}"
  rc=$?
  check "the host exited normally after quit" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  cover_sites_requests >"$work/requests.txt"
  check "the download was waiting on the site when the host closed" "grep -q 'Busca=Purple Static' '$work/requests.txt'"
  echo "measured: $(grep -m1 'quit returned' "$work/host.log")"
  ;;
*)
  echo "unknown scenario $scenario"; exit 2 ;;
esac

if [ $fail -ne 0 ]; then
  echo "--- script/host said:"; cat "$work/host.out"
  echo "--- host log:"; cat "$work/host.log"
  echo "--- cover.ini:"; cat "$ini" 2>/dev/null
  if [ -n "${KEEP_WORK:-}" ]; then trap - EXIT; stop_cover_sites; echo "kept $work"; fi
fi
exit $fail
