# Shared by script/demo and the Wine tests that play the sample library: the cover-site server
# and what a screenshot shows inside the cover window. Source it; needs bash, python3, convert.

demo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert

# start_cover_sites WORKDIR [ROUTES_FILE...]: starts the cover sites on 127.0.0.1 (a free port,
# or $COVER_SITES_PORT) and sets cover_sites_pid and cover_sites_port; stop_cover_sites ends it.
# Returns non-zero with the server's reason in cover_sites_error when it cannot listen.
start_cover_sites() {
  local work=$1; shift
  local args=(--pages "$demo_dir/pages") r
  for r in "$@"; do args+=(--routes "$r"); done
  [ -n "${COVER_SITES_PORT:-}" ] && args+=(--port "$COVER_SITES_PORT")
  cover_sites_fifo=$work/cover-sites.in
  rm -f "$cover_sites_fifo"; mkfifo "$cover_sites_fifo" || return 1
  python3 "$demo_dir/cover_sites.py" "${args[@]}" <"$cover_sites_fifo" >"$work/cover-sites.out" \
    2>"$work/cover-sites.err" &
  cover_sites_pid=$!
  exec 8>"$cover_sites_fifo"   # the server stops when this closes
  local _
  for _ in $(seq 100); do
    [ -s "$work/cover-sites.out" ] && break
    kill -0 "$cover_sites_pid" 2>/dev/null || break
    sleep 0.1
  done
  cover_sites_port=$(awk '/^PORT/ {print $2}' "$work/cover-sites.out" 2>/dev/null)
  if [ -z "$cover_sites_port" ]; then
    cover_sites_error=$(tail -n 1 "$work/cover-sites.err" 2>/dev/null)
    stop_cover_sites
    return 1
  fi
}

stop_cover_sites() {
  if [ -n "${cover_sites_pid:-}" ]; then
    exec 8>&-
    kill "$cover_sites_pid" 2>/dev/null
    wait "$cover_sites_pid" 2>/dev/null
    cover_sites_pid=''
  fi
  [ -n "${cover_sites_fifo:-}" ] && rm -f "$cover_sites_fifo"
  return 0
}

# The requests the cover sites received, one "METHOD host path body" line each.
cover_sites_requests() {
  python3 - "$cover_sites_port" <<'PY'
import json, sys, urllib.request
opener = urllib.request.build_opener(urllib.request.ProxyHandler({"http": "127.0.0.1:" + sys.argv[1]}))
for r in json.load(opener.open("http://fixture.control/requests", timeout=5)):
    print(r["method"], r["host"], r["path"], r["body"])
PY
}

# A key's value in the host's state file.
state_value() { grep -m1 "^$2=" "$1" 2>/dev/null | cut -d= -f2- | tr -d '\r'; }

# The middle of the cover window as "WxH+X+Y": a box inside the picture, clear of the Front and
# Back labels, the status line and the covers' own labels. From the host's state file.
picture_box() {
  local l t r b
  read -r l t r b <<<"$(state_value "$1" frame1.child1.screen)"
  [ -n "$b" ] || return 1
  local cx=$(((l + r) / 2)) cy=$(((t + b) / 2)) half=$(((r - l) / 4))
  echo "$((2 * half))x$((2 * half))+$((cx - half))+$((cy - half))"
}

# The status line at the foot of the cover window (where the progress bar shows), "WxH+X+Y".
status_box() {
  local l t r b
  read -r l t r b <<<"$(state_value "$1" frame1.child1.screen)"
  [ -n "$b" ] || return 1
  echo "$((r - l))x18+$l+$((b - 18))"
}

# colour_share SHOT BOX COLOUR: the share (0..1) of the box's pixels whose every channel lies
# within 10% of COLOUR's.
colour_share() {
  "$convert_bin" "$1" -alpha off -crop "$2" +repage \( +clone -fill "$3" -colorize 100 \) \
    -compose difference -composite -separate -evaluate-sequence max -threshold 10% -negate \
    -format '%[fx:mean]\n' info: 2>/dev/null || echo 0
}

# The default picture's amber label, in pixels, inside the whole cover window.
default_label_pixels() {
  local l t r b
  read -r l t r b <<<"$(state_value "$2" frame1.child1.screen)"
  "$convert_bin" "$1" -alpha off -crop "$((r - l))x$((b - t))+$l+$t" +repage -fuzz 12% -fill black \
    +opaque '#E8A020' -fill white -opaque '#E8A020' -format '%[fx:round(mean*w*h)]\n' info: 2>/dev/null || echo 0
}

# at_least A B: A >= B for decimal numbers.
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
