#!/usr/bin/env bash
# Usage: plugin_host_test.sh SCENARIO BUILD SOURCE
# Runs the win64 plug-in in the stand-in host through script/host and checks what the host
# reports, the files the plug-in leaves and, for "dock", the screen.
#   dock        Show cover on: the window is docked in a frame titled "Cover" and shows the
#               default picture; quit writes cover.ini and blacklist.txt
#   show-cover  Show cover off: the frame stays hidden until the host sends command 39999
#   settings    the host's configure command opens the settings dialog, which closes again
#   fifth-source a track whose cover the four sites lack: the download comes from the fifth
#               source, over HTTPS through the loopback fixture server (its own test authority
#               trusted in this scenario's prefix for the run)
#   new-source  the same with only the iTunes search ticked: the track's own album is taken over
#               another artist's of the same name, and a second track's refused search (429)
#               puts nothing on the blacklist
#   attach      "Attach cover to track" from the cover's menu while the host plays the track, the
#               open-file dialog answered with a picture; a second run deletes it again with
#               "Delete": each time the host is stopped around the rewrite and plays on from the
#               kept position, and mutagen reads the track back
#   later-subclass another subclass of the player's window after the plug-in's, kept past quit,
#               and the window's last messages after the plug-in's DLL was unloaded
#   wrong-track a track with a front cover in its tag, then one whose lookup stops early (artist
#               only, a back cover in its tag): the second shows no cover of the first, and
#               "Delete" leaves the second track byte for byte and the host playing
#   edit        "Edit" from the cover's menu on the track's folder.jpg: the editor's picture
#               cropped by a drag, turned clockwise by its button and saved over the cover; the
#               file's size and corners, and the cover window showing it
set -uo pipefail
scenario=$1 build=$2 src=$3
work=$(mktemp -d "$build/plugin-$scenario-XXXXXX")
trap 'rm -rf "$work"' EXIT
dir=$work/player
mkdir -p "$dir/plugins/sleevo"
# A prefix per scenario: script/host ends its wineserver, which would end a test running beside
# it in a shared prefix.
export WINEPREFIX=$build/wineprefix-plugin-$scenario
unset DISPLAY  # script/host starts a display of its own
fail=0

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi
}
value() { grep -m1 "^$2=" "$1" 2>/dev/null | cut -d= -f2- | tr -d '\r'; }
winpath() { local p; p=$(realpath -m -- "$1"); printf 'Z:%s' "${p//\//\\}"; }
host() { bash "$src/script/host" --no-seed --build "$build" --dir "$dir" "$@" >"$work/host.out" 2>&1; }

ini=$dir/plugins/sleevo/cover.ini
sites=(caratulas-audio.example cover-archiv.example caratulas-metal.example okladki.example coverartarchive.org itunes.apple.com deezer.com)

case $scenario in
dock)
  printf '[General]\r\nActive=1\r\n' >"$ini"
  printf 'alpha - beta-front\r\nGAMMA - DELTA-BACK\n' >"$dir/plugins/sleevo/blacklist.txt"
  host --quit-after 5 --screenshot "$work/shot.png" --at 2500 "state $(winpath "$work/run.state")" --state "$work/end.state"
  s=$work/end.state
  check "the host ran the plug-in" "[ \"\$(value $s plugin.init)\" = 0 ] && [ \"\$(value $s plugin.quit)\" = called ]"
  check "one frame, titled Cover, visible" "[ \"\$(value $s frames)\" = 1 ] && [ \"\$(value $s frame1.caption)\" = Cover ] && [ \"\$(value $s frame1.visible)\" = 1 ]"
  check "the cover window is the frame's visible child" "[ \"\$(value $work/run.state frame1.children.visible)\" = 1 ]"
  check "the answer to the plug-in message was posted back" "[ \"\$(value $s plugin.answer.posted)\" = 1 ]"
  read -r l t r b <<<"$(value "$s" frame1.state)"
  {
    printf '[General]\r\nActive=1\r\ntop=%s\r\nleft=%s\r\nright=%s\r\nbottom=%s\r\n\r\n[grabbers]\r\n' "$t" "$l" "$r" "$b"
    for x in "${sites[@]}"; do printf '%s=1\r\n' "$x"; done
    printf '\r\n[grabbers_order]\r\n'
    n=0
    for x in "${sites[@]}"; do printf '%s=%d\r\n' "$x" $n; n=$((n + 1)); done
  } >"$work/expected.ini"
  check "cover.ini holds the frame rectangle and the sites in order" "cmp -s '$ini' '$work/expected.ini'"
  check "blacklist.txt is rewritten with CR LF" "[ \"\$(od -An -c '$dir/plugins/sleevo/blacklist.txt' | tr -s ' ')\" = \"\$(printf 'alpha - beta-front\r\nGAMMA - DELTA-BACK\r\n' | od -An -c | tr -s ' ')\" ]"
  # The default picture's amber label, scaled with the picture into the docked window, which
  # the frame sizes to its 272 x 376 client area: a disc of about 74 pixels.
  if [ -f "$work/shot.png" ]; then
    convert=/usr/bin/convert; [ -x $convert ] || convert=convert
    mask=$work/mask.png
    $convert "$work/shot.png" -alpha off -fuzz 12% -fill black +opaque '#E8A020' -fill white -opaque '#E8A020' "$mask"
    read -r w h x y <<<"$($convert "$mask" -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')"
    count=$($convert "$mask" -format '%[fx:round(mean*w*h)]' info:)
    read -r fl ft fr fb <<<"$(value "$s" frame1.rect)"
    echo "label: ${w}x${h} at $x,$y ($count pixels); frame: $fl $ft $fr $fb"
    check "the label is a disc of the scaled size" "[ \"\${w:-0}\" -ge 66 ] && [ \"\${w:-0}\" -le 82 ] && [ \"\${h:-0}\" -ge 66 ] && [ \"\${h:-0}\" -le 82 ] && [ \"\$count\" -ge 3400 ] && [ \"\$count\" -le 5300 ]"
    check "the label lies inside the frame" "[ \$x -gt \$fl ] && [ \$((x + w)) -lt \$fr ] && [ \$y -gt \$ft ] && [ \$((y + h)) -lt \$fb ]"
  else
    check "a screenshot was taken" false
  fi
  ;;
show-cover)
  host --quit-after 4 --at 600 "state $(winpath "$work/before.state")" --at 1000 show-cover \
    --at 2000 "state $(winpath "$work/after.state")" --state "$work/end.state"
  check "the frame is made but hidden while Show cover is off" "[ \"\$(value $work/before.state frames)\" = 1 ] && [ \"\$(value $work/before.state frame1.visible)\" = 0 ]"
  check "command 39999 shows the frame and the cover window" "[ \"\$(value $work/after.state frame1.visible)\" = 1 ] && [ \"\$(value $work/after.state frame1.children.visible)\" = 1 ]"
  check "Show cover stays off in the file" "! grep -q 'Active=1' '$ini'"
  check "quit ran" "[ \"\$(value $work/end.state plugin.quit)\" = called ]"
  ;;
settings)
  host --quit-after 5 --at 800 config --at 2500 "close-window Sleevo for Winamp 2/5         v1.0" \
    --state "$work/end.state" --log "$work/host.log"
  check "the dialog was open when the host closed it" "grep -q 'close-window Sleevo for Winamp 2/5         v1.0: 1 found' '$work/host.log'"
  check "the configure command reached the plug-in once" "[ \"\$(value $work/end.state plugin.config)\" = 1 ]"
  check "the dialog closed and quit ran" "[ \"\$(value $work/end.state plugin.quit)\" = called ]"
  check "Cancel wrote no general option" "! grep -q 'Timer.Interval' '$ini' && grep -q '^\[grabbers_order\]' '$ini'"
  ;;
fifth-source|new-source)
  # The loopback fixture server with TLS tunnels, this prefix on line through it and trusting its
  # test authority for the run.
  tls=$work/tls fifo=$work/fixture.in out=$work/fixture.out
  mkfifo "$fifo"
  python3 "$src/tests/grabbers/fixture_server.py" --pages "$src/tests/grabbers/pages" --tls "$tls" <"$fifo" >"$out" &
  server=$!
  exec 7>"$fifo"  # the server stops when this closes
  wine=/usr/lib/wine/wine64; [ -x "$wine" ] || wine=$(command -v wine64)
  settings=$build/tests/wine/internet_settings.exe
  stop_server() {
    [ -f "$tls/ca.pem" ] && WINEDEBUG=-all "$wine" "$settings" - "$tls/ca.pem" untrust >/dev/null 2>&1
    exec 7>&-; kill "$server" 2>/dev/null; wait "$server" 2>/dev/null
  }
  trap 'stop_server; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
  port=$(awk '/^PORT/ {print $2}' "$out")
  # Routes for the server: a JSON list on standard input.
  add_routes() {
    python3 -c '
import http.client, json, sys
for r in json.load(sys.stdin):
    c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
    c.request("POST", "/route", json.dumps(r), {"Host": "fixture.control"})
    assert c.getresponse().status == 200' "$port"
  }
  # What the server was asked, a line "HOST PATH?QUERY" per request.
  asked() {
    python3 -c '
import http.client, json, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
c.request("GET", "/requests", headers={"Host": "fixture.control"})
for r in json.loads(c.getresponse().read()):
    print(r["host"], r["path"] + "?" + r["query"])' "$port"
  }
  convert=/usr/bin/convert; [ -x $convert ] || convert=convert
  $convert -size 48x40 xc:'#3060C0' "$work/cover.jpg"
  cover_b64=$(base64 -w0 "$work/cover.jpg")
  # Made first, so that what the settings program writes there is not lost when it is made.
  "$src/script/wine-prefix" "$wine" "$WINEPREFIX"
  check "the prefix goes on line through the fixture server and trusts its authority" \
    "WINEDEBUG=-all '$wine' '$settings' '127.0.0.1:$port' '$tls/ca.pem' trust >/dev/null 2>&1"
  # Tracks with an ID3v1 tag after one MPEG frame header.
  mkdir -p "$work/music"
  track() {
    python3 -c '
import sys
def field(text, n): return text.encode("latin-1").ljust(n, b"\0")
path, artist, album = sys.argv[1:]
tag = b"TAG" + field("Nummern", 30) + field(artist, 30) + field(album, 30) + b"1981" + field("", 30) + b"\x34"
open(path, "wb").write(b"\xff\xfb\x90\x64" + bytes(413) + tag)' "$@"
  }
  track "$work/music/computerwelt.mp3" Kraftwerk Computerwelt
  covers=$work/covers
  saved="$covers/Kraftwerk/Kraftwerk - Computerwelt-front.jpg"
  blacklist=$dir/plugins/sleevo/blacklist.txt
  if [ "$scenario" = fifth-source ]; then
    # The search answer in the service's JSON shape, the archive's redirect, the picture.
    group=5b2c8d90-77aa-4c3e-8f10-2d9e6b1a0c42
    add_routes <<JSON
[{"host": "musicbrainz.org", "path": "/ws/2/release-group/", "content_type": "application/json",
  "text": "{\"created\": \"2024-05-01T10:00:00.000Z\", \"count\": 1, \"offset\": 0, \"release-groups\": [{\"id\": \"$group\", \"score\": 100, \"title\": \"Computerwelt\", \"primary-type\": \"Album\", \"artist-credit\": [{\"name\": \"Kraftwerk\"}]}]}"},
 {"host": "coverartarchive.org", "path": "/release-group/$group/front-1200", "behaviour": "redirect",
  "status": 307, "location": "https://ia800107.us.archive.org/7/items/computerwelt-1200.jpg"},
 {"host": "ia800107.us.archive.org", "path": "/7/items/computerwelt-1200.jpg", "data_b64": "$cover_b64",
  "content_type": "image/jpeg"}]
JSON
    printf '[General]\r\nActive=1\r\nGetFromNet=1\r\nCoversDir=%s\r\n' "$(winpath "$covers")" >"$ini"
    host --quit-after 12 --state "$work/end.state" "$work/music/computerwelt.mp3"
    check "the cover came from the fifth source into the covers folder" "cmp -s '$work/cover.jpg' '$saved'"
    hosts=$(asked | awk '!seen[$1]++ {printf "%s ", $1}')
    check "the four sites were asked first, then the search and the archive" \
      "[ '$hosts' = 'caratulas-audio.example cover-archiv.example caratulas-metal.example okladki.example musicbrainz.org coverartarchive.org ia800107.us.archive.org ' ]"
    check "the fifth source is saved after the four sites and ticked, the two services after it" \
      "[ \"\$(value '$ini' coverartarchive.org)\" = 1 ] && grep -q '^coverartarchive.org=4' '$ini' && grep -q '^itunes.apple.com=5' '$ini' && grep -q '^deezer.com=6' '$ini' && [ \"\$(value '$ini' deezer.com)\" = 1 ]"
  else
    # The iTunes search alone: the first track's answer lists another artist's album of the same
    # name before the track's own; the second track's search is refused with a 429.
    track "$work/music/refused.mp3" Neu Hallogallo
    art=https://is1-ssl.mzstatic.com/image/thumb/Music/v4/7a/source
    add_routes <<JSON
[{"host": "itunes.apple.com", "path": "/search", "query": "term=Kraftwerk+Computerwelt&media=music&entity=album&limit=25",
  "content_type": "text/javascript; charset=utf-8",
  "text": "{\"resultCount\": 2, \"results\": [{\"wrapperType\": \"collection\", \"collectionType\": \"Album\", \"artistName\": \"Kraftwerk Tribute Orchestra\", \"collectionName\": \"Computerwelt\", \"artworkUrl100\": \"$art/wrong/100x100bb.jpg\"}, {\"wrapperType\": \"collection\", \"collectionType\": \"Album\", \"artistName\": \"Kraftwerk\", \"collectionName\": \"Computerwelt (Remastered)\", \"artworkUrl100\": \"$art/right/100x100bb.jpg\"}]}"},
 {"host": "is1-ssl.mzstatic.com", "path": "/image/thumb/Music/v4/7a/source/right/1200x1200bb.jpg",
  "data_b64": "$cover_b64", "content_type": "image/jpeg"},
 {"host": "itunes.apple.com", "path": "/search", "query": "term=Neu+Hallogallo&media=music&entity=album&limit=25",
  "status": 429, "headers": {"Retry-After": "120"}, "text": "Too many requests"}]
JSON
    {
      printf '[General]\r\nActive=1\r\nGetFromNet=1\r\nCoversDir=%s\r\n\r\n[grabbers]\r\n' "$(winpath "$covers")"
      for s in "${sites[@]}"; do printf '%s=%d\r\n' "$s" "$([ "$s" = itunes.apple.com ] && echo 1 || echo 0)"; done
    } >"$ini"
    host --quit-after 14 --state "$work/end.state" --at 7000 "play 1" "$work/music/computerwelt.mp3" "$work/music/refused.mp3"
    asked >"$work/asked"
    check "the track's own album came from the iTunes search, at 1200 px, into the covers folder" \
      "cmp -s '$work/cover.jpg' '$saved' && grep -qx 'is1-ssl.mzstatic.com /image/thumb/Music/v4/7a/source/right/1200x1200bb.jpg?' '$work/asked'"
    check "only the iTunes search and its picture host were asked" \
      "[ \"\$(awk '!seen[\$1]++ {printf \"%s \", \$1}' '$work/asked')\" = 'itunes.apple.com is1-ssl.mzstatic.com ' ]"
    check "the other artist's picture was not fetched" "! grep -q /wrong/ '$work/asked'"
    check "the second track was searched for" "grep -q 'term=Neu+Hallogallo' '$work/asked'"
    check "the refusal put nothing on the blacklist written at quit" "[ -f '$blacklist' ] && ! grep -qi hallogallo '$blacklist'"
  fi
  ;;
attach)
  source "$src/tools/demo/common.sh"
  mkdir -p "$work/music"
  track=$work/music/attach.mp3 picture=$work/pink.jpg
  ffmpeg -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 30 -c:a libmp3lame -b:a 32k \
    -id3v2_version 3 -metadata artist="Attach Test" -metadata album="Pink Sleeve" "$track" &&
    $convert_bin -size 240x240 xc:'#D02090' -quality 92 "$picture" || { echo "FAILED: the track was not made"; exit 1; }
  cp "$track" "$work/original.mp3"
  printf '[General]\r\nActive=1\r\n' >"$ini"
  # What mutagen reads of the track: its pictures (type, MIME type, bytes), the artist and album,
  # and whether the audio after the tag is the original's, byte for byte.
  py=/usr/bin/python3; [ -x $py ] || py=python3  # Debian's, which has mutagen
  inspect() {
    $py - "$1" "$work/original.mp3" "$picture" <<'PY'
import sys
from mutagen.id3 import ID3
def audio(path):
    data = open(path, "rb").read()
    if data[:3] != b"ID3":
        return data
    size = 0
    for b in data[6:10]:
        size = size * 128 + b
    return data[10 + size:].lstrip(b"\0")
track, original, picture = sys.argv[1:]
tag = ID3(track)
pics = tag.getall("APIC")
same = [p.type == 3 and p.mime == "image/jpeg" and p.data == open(picture, "rb").read() for p in pics]
print("pictures=%d" % len(pics))
print("picture.exact=%d" % (len(pics) == 1 and same[0]))
print("artist=%s album=%s" % (tag["TPE1"].text[0], tag["TALB"].text[0]))
print("audio.same=%d" % (audio(track) == audio(original)))
PY
  }
  # The host's requests around a rewrite: the position asked, Stop, Play, the jump to it.
  resumed() {
    local log=$1 after=$2 kept
    kept=$(grep -m1 -o 'position? -> [0-9]*' "$log" | grep -o '[0-9]*$')
    echo "  kept position ${kept:-none}, after: $(state_value "$after" player.position)"
    [ "${kept:-0}" -gt 0 ] || return 1
    [ "$(grep -E "^(position\? ->|command (40047|40045)|jump)" "$log" | tr '\n' ';')" = \
      "position? -> $kept;command 40047;command 40045;jump $kept;" ] || return 1
    [ "$(state_value "$after" player.playing)" = 1 ] && [ "$(state_value "$after" player.file.open)" = 1 ] &&
      [ "$(state_value "$after" player.position)" -ge "$kept" ]
  }
  # Up from the foot of the menu: Close, Options, Delete, Attach cover to track.
  host --quit-after 11 --log "$work/attach.log" --at 2500 "state $(winpath "$work/before.state")" \
    --at 3000 context-menu --at 3800 "keys up up up up enter" --at 5500 "open-file $(winpath "$picture")" \
    --at 8500 "state $(winpath "$work/attached.state")" --shot-at 8500 "$work/attached.png" "$track"
  check "the host played the track and held it open before the command" \
    "[ \"\$(state_value '$work/before.state' player.file.open)\" = 1 ]"
  check "the open-file dialog was answered" "grep -q 'open-file .*: answered' '$work/attach.log'"
  check "the host was stopped for the rewrite and plays on where it was" "resumed '$work/attach.log' '$work/attached.state'"
  inspect "$track" >"$work/attached.txt"
  cat "$work/attached.txt"
  check "mutagen reads one front cover with the picture's exact bytes" "grep -qx 'picture.exact=1' '$work/attached.txt'"
  check "the tag's text and the audio are kept" \
    "grep -qx 'artist=Attach Test album=Pink Sleeve' '$work/attached.txt' && grep -qx 'audio.same=1' '$work/attached.txt'"
  share=$(colour_share "$work/attached.png" "$(picture_box "$work/attached.state")" '#D02090')
  echo "  attached cover's share of the window: $share"
  check "the window shows the attached cover" "at_least '$share' 0.9"

  host --quit-after 9 --log "$work/delete.log" --at 2500 "state $(winpath "$work/shown.state")" \
    --shot-at 2500 "$work/shown.png" --at 3000 context-menu --at 3800 "keys up up up enter" \
    --at 6500 "state $(winpath "$work/deleted.state")" "$track"
  share=$(colour_share "$work/shown.png" "$(picture_box "$work/shown.state")" '#D02090')
  check "the next run shows the cover from the tag" "at_least '$share' 0.9"
  check "Delete stopped the host for the rewrite and it plays on where it was" "resumed '$work/delete.log' '$work/deleted.state'"
  inspect "$track" >"$work/deleted.txt"
  cat "$work/deleted.txt"
  check "mutagen reads no picture, the same text and the same audio" \
    "grep -qx 'pictures=0' '$work/deleted.txt' && grep -qx 'artist=Attach Test album=Pink Sleeve' '$work/deleted.txt' && grep -qx 'audio.same=1' '$work/deleted.txt'"
  if [ $fail -ne 0 ]; then
    echo "--- attach log:"; cat "$work/attach.log"; echo "--- delete log:"; cat "$work/delete.log"
  fi
  ;;
wrong-track)
  source "$src/tools/demo/common.sh"
  mkdir -p "$work/music"
  first=$work/music/01.mp3 second=$work/music/02.mp3
  py=/usr/bin/python3; [ -x $py ] || py=python3  # Debian's, which has mutagen
  # The first track holds a pink front cover; the second only an artist and a back cover, so its
  # lookup stops early and shows the default picture.
  for t in "$first" "$second"; do
    ffmpeg -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 30 -c:a libmp3lame -b:a 32k "$t" ||
      { echo "FAILED: the tracks were not made"; exit 1; }
  done
  $convert_bin -size 240x240 xc:'#D02090' -quality 92 "$work/pink.jpg" &&
    $convert_bin -size 240x240 xc:'#20C0D0' -quality 92 "$work/cyan.jpg" || { echo "FAILED: no pictures"; exit 1; }
  $py - "$first" "$second" "$work/pink.jpg" "$work/cyan.jpg" <<'PY' || { echo "FAILED: the tags were not written"; exit 1; }
import sys
from mutagen.id3 import ID3, TPE1, TALB, APIC
first, second, pink, cyan = sys.argv[1:]
t = ID3(); t.add(TPE1(encoding=0, text=["Wrong Track"])); t.add(TALB(encoding=0, text=["Pink"]))
t.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=open(pink, "rb").read())); t.save(first, v2_version=3)
t = ID3(); t.add(TPE1(encoding=0, text=["Wrong Track"]))
t.add(APIC(encoding=0, mime="image/jpeg", type=4, desc="", data=open(cyan, "rb").read())); t.save(second, v2_version=3)
PY
  cp "$second" "$work/second.orig"
  printf '[General]\r\nActive=1\r\n' >"$ini"
  # Up from the foot of the cover's menu: Close, Options, Delete.
  host --quit-after 10 --log "$work/host.log" --at 2500 "state $(winpath "$work/first.state")" \
    --shot-at 2500 "$work/first.png" --at 3000 next --at 5000 "state $(winpath "$work/second.state")" \
    --shot-at 5000 "$work/second.png" --at 5500 context-menu --at 6300 "keys up up up enter" \
    --at 8500 "state $(winpath "$work/after.state")" "$first" "$second"
  pink=$(colour_share "$work/first.png" "$(picture_box "$work/first.state")" '#D02090')
  stale=$(colour_share "$work/second.png" "$(picture_box "$work/second.state")" '#D02090')
  echo "  pink share: first track $pink, second track $stale"
  check "the first track shows its cover from the tag" "at_least '$pink' 0.9"
  check "the second track does not show the first track's cover" "! at_least '$stale' 0.05"
  check "Delete left the second track byte for byte" "cmp -s '$second' '$work/second.orig'"
  check "Delete did not stop the host" "! grep -q '^command 40047' '$work/host.log' && [ \"\$(state_value '$work/after.state' player.playing)\" = 1 ]"
  ;;
later-subclass)
  host --quit-after 4 --at 1000 subclass-later --log "$work/host.log" --state "$work/end.state"
  rc=$?
  check "the later subclass was installed and quit ran" \
    "grep -q 'subclass-later: installed' '$work/host.log' && [ \"\$(value '$work/end.state' plugin.quit)\" = called ]"
  check "the window's messages after the unload went through and the host exited normally (status $rc)" \
    "[ $rc -eq 0 ] && grep -q 'window closed after the plug-in was unloaded' '$work/host.log'"
  ;;
edit)
  source "$src/tools/demo/common.sh"
  mkdir -p "$work/music"
  track=$work/music/edit.mp3 cover=$work/music/folder.jpg
  # Quarters that show where each corner went: red, green / blue, white.
  ffmpeg -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=mono -t 30 -c:a libmp3lame -b:a 32k \
    -id3v2_version 3 -metadata artist="Edit Test" -metadata album="Quarters" "$track" &&
    $convert_bin -size 300x200 xc:'#FF0000' xc:'#00FF00' +append \( -size 300x200 xc:'#0000FF' xc:'#FFFFFF' +append \) \
      -append -quality 95 "$cover" || { echo "FAILED: the track was not made"; exit 1; }
  printf '[General]\r\nActive=1\r\n' >"$ini"
  title='Cover editor'
  # In the editor's client area: the left view from (10,22), 360 view pixels for the picture's
  # 600, the clockwise turn at (310,466), Save at (680,436). Up from the foot of the cover's
  # menu: Close, Options, Delete, Attach cover to track, Edit.
  host --quit-after 13 --log "$work/edit.log" --state "$work/end.state" --at 2500 "state $(winpath "$work/before.state")" \
    --shot-at 2500 "$work/before.png" --at 3000 context-menu --at 3800 "keys up up up up up enter" \
    --at 5500 "find-window $title" --at 6000 "drag $title|70 62 250 222" --at 7000 "press $title|310 466" \
    --shot-at 8000 "$work/editor.png" --at 8500 "press $title|680 436" --at 10000 "find-window $title" \
    --at 10500 "state $(winpath "$work/after.state")" --shot-at 10500 "$work/after.png" "$track"
  rc=$?
  check "the host exited normally" "[ $rc -eq 0 ] && [ \"\$(state_value '$work/end.state' plugin.quit)\" = called ]"
  check "Edit opened the editor, and Save closed it" \
    "grep -q 'find-window $title: 1 found' '$work/edit.log' && grep -q 'find-window $title: 0 found' '$work/edit.log'"
  read -r w h <<<"$($convert_bin "$cover" -format '%w %h' info: 2>/dev/null)"
  echo "  saved cover: ${w:-?} x ${h:-?}"
  # From (60,40) to (240,200) of the view: 300 x 266 of the picture, turned.
  check "the drag reached the view where it was aimed" "grep -q 'drag $title|70 62 250 222: sent to 60,40 ' '$work/edit.log'"
  check "the cover file holds the cut, turned: 266 x 300" "[ '${w:-0} ${h:-0}' = '266 300' ]"
  corner() { at_least "$(colour_share "$cover" "5x5+$1+$2" "$3")" 0.9; }
  check "turned clockwise: blue, red / white, green" \
    "corner 10 10 '#0000FF' && corner $((${w:-0} - 15)) 10 '#FF0000' && corner 10 $((${h:-0} - 15)) '#FFFFFF' && corner $((${w:-0} - 15)) $((${h:-0} - 15)) '#00FF00'"
  # The top left quarter of the middle of the cover window: red before, blue once it shows the
  # turned cut.
  quarter() {
    local b; b=$(picture_box "$1") || return 1
    local bw=${b%%x*} rest=${b#*x}; local bh=${rest%%+*}
    echo "$((bw / 2))x$((bh / 2))+${rest#*+}"
  }
  before=$(colour_share "$work/before.png" "$(quarter "$work/before.state")" '#FF0000')
  after=$(colour_share "$work/after.png" "$(quarter "$work/after.state")" '#0000FF')
  echo "  red before: $before; blue after: $after"
  check "the cover window showed the cover, then the saved cut" "at_least '$before' 0.9 && at_least '$after' 0.9"
  if [ $fail -ne 0 ]; then echo "--- edit log:"; cat "$work/edit.log"; [ -n "${KEEP_WORK:-}" ] && { trap - EXIT; echo "kept $work"; }; fi
  ;;
*)
  echo "unknown scenario $scenario"; exit 2 ;;
esac

if [ $fail -ne 0 ]; then
  echo "--- script/host said:"; cat "$work/host.out"
  echo "--- cover.ini:"; cat "$ini" 2>/dev/null
fi
exit $fail
