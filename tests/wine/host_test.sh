#!/usr/bin/env bash
# Usage: host_test.sh SCENARIO SCRIPT_HOST BUILD_DIR PROBE_DLL WORK_DIR
# Runs the stand-in host through script/host with the probe plug-in (host_probe.cpp) and judges
# what the probe, the host's state file and event log and a screenshot show.
set -uo pipefail
scenario=$1 script_host=$2 build=$3 probe=$4 work=$5
rm -rf "$work" && mkdir -p "$work/music" || exit 1
: >"$work/music/a.mp3"
: >"$work/music/b.mp3"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
value() { awk -v k="$2" 'index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }' "$1" 2>/dev/null; }
expect() { # file key expected
  local got; got=$(value "$1" "$2")
  if [ "$got" = "$3" ]; then echo "ok: $2=$3"; else fail "${1##*/}: $2 is '$got', expected '$3'"; fi
}
expect_count() { # file key value count
  local got; got=$(grep -cxF "$2=$3" "$1" 2>/dev/null)
  if [ "$got" = "$4" ]; then echo "ok: $2=$3 seen $4 time(s)"; else fail "${1##*/}: $2=$3 seen $got time(s), expected $4"; fi
}
winpath() { local p; p=$(realpath -m -- "$1"); printf 'Z:%s' "${p//\//\\}"; }
# Red, green and blue of one pixel of a screenshot.
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+.5)] %[fx:int(255*p{$2,$3}.g+.5)] %[fx:int(255*p{$2,$3}.b+.5)]" info:; }
host() { env -u DISPLAY bash "$script_host" --build "$build" --plugin "$probe" "$@"; }

serves_plugin() {
  local player=$work/player stream=http://example.invalid/stream
  host --dir "$player" --state "$work/end.txt" --log "$work/log.txt" --quit-after 3 --screenshot "$work/shot.png" \
    --at 300 "move-frame 200 150 520 600" --at 500 show-cover --at 600 "command 0x10009C3F" --at 700 config \
    --at 750 "close-window Probe settings" --at 800 "play 2" --at 1000 "state $(winpath "$work/mid.txt")" \
    "$work/music/a.mp3" "$work/music/b.mp3" "$stream"
  local rc=$?
  [ $rc -eq 0 ] || fail "script/host exited with $rc"
  local p=$player/plugins/probe.txt

  # What init finds.
  expect "$p" host.class "Winamp v1.x"
  expect "$p" host.found 1
  expect "$p" record.instance "own module"
  expect "$p" version 20582
  expect "$p" init.playing 1
  expect "$p" init.index 0
  expect "$p" init.file "$(winpath "$work/music/a.mp3")"
  expect "$p" entry.beyond null
  expect "$p" answer.nonnegative 1

  # Stop, play and the jump back, as around rewriting a track.
  local kept returned
  kept=$(value "$p" jumped.position) returned=$(value "$p" returned.position)
  if [[ $kept =~ ^[0-9]+$ ]] && [ "$kept" -ge 7000 ] && [ "$kept" -lt 67000 ]; then echo "ok: jumped to $kept"
  else fail "position after jumping to 7000 is '$kept'"; fi
  expect "$p" stopped.playing 0
  expect "$p" stopped.position 0
  expect "$p" replayed.playing 1
  expect "$p" replayed.index 0
  if [[ $returned =~ ^[0-9]+$ ]] && [ "$returned" -ge "${kept:-0}" ]; then echo "ok: back at $returned"
  else fail "position after jumping back to $kept is '$returned'"; fi
  local order
  order=$(grep -E '^(command 4004[57]|jump [0-9]+)$' "$work/log.txt" | tr '\n' ',')
  if [ "$order" = "jump 7000,command 40047,command 40045,jump $kept," ]; then echo "ok: event log order"
  else fail "event log has '$order'"; fi

  # The frame: placed from the record, captioned, holding the docked window.
  expect "$p" frame.rect "50 60 350 460"
  expect "$p" frame.state "50 60 350 460"
  expect "$p" frame.visible.before 0
  expect "$p" child.parent frame
  expect "$p" frame.caption Cover
  expect "$p" frame.visible 1
  expect "$p" child.fills 1

  # Commands through the subclass; only the exact 39999 is the show-cover command.
  expect_count "$p" seen.command 0x9C3F 1
  expect_count "$p" seen.command 0x10009C3F 1
  expect_count "$p" config called 1
  expect_count "$p" config ended 1

  # Mid-run state, after the frame was moved and the third entry started.
  expect "$work/mid.txt" frame1.state "200 150 520 600"
  expect "$work/mid.txt" frame1.caption Cover
  expect "$work/mid.txt" frame1.children.visible 1
  expect "$work/mid.txt" frame1.child1.rect "$(value "$work/mid.txt" frame1.client)"
  expect "$work/mid.txt" plugin.answer.posted 1
  expect "$work/mid.txt" plugin.config 1
  expect "$work/mid.txt" player.file "$stream"

  # quit, called while the host window still exists, sees the moved rectangle.
  expect "$p" quit.host_alive 1
  expect "$p" quit.proc_was_ours 1
  expect "$p" quit.index 2
  expect "$p" quit.file "$stream"
  expect "$p" quit.frame.rect "200 150 520 600"
  expect "$p" quit.state "200 150 520 600"
  expect "$p" quit "done"
  expect "$work/end.txt" plugin.quit called

  # On screen the docked window fills the moved frame's client area, and only that.
  local magenta="255 0 255" at
  for at in "360 375" "215 185" "505 585"; do
    # shellcheck disable=SC2086
    if [ "$(pixel "$work/shot.png" $at)" = "$magenta" ]; then echo "ok: docked window at $at"
    else fail "no docked window at $at in the screenshot"; fi
  done
  for at in "190 375" "530 375" "360 610"; do
    # shellcheck disable=SC2086
    if [ "$(pixel "$work/shot.png" $at)" != "$magenta" ]; then echo "ok: nothing docked at $at"
    else fail "the docked window spills out to $at"; fi
  done
}

options_and_failures() {
  # A chosen version, a stopped start and a record without a rectangle; a close that arrives
  # while the plug-in's settings window is open waits until that window is closed.
  HOST_PROBE_RECT="0 0 0 0" host --dir "$work/stopped" --version 2801 --stopped --quit-after 1 \
    --at 100 config --at 4000 "close-window Probe settings" "$work/music/a.mp3" \
    || fail "script/host failed with --version 2801 --stopped"
  local p=$work/stopped/plugins/probe.txt
  local seq; seq=$(grep -E '^(config|quit)=' "$p" | tr '\n' ',')
  if [ "$seq" = "config=called,config=ended,quit=done," ]; then echo "ok: quit waited for the settings window"
  else fail "settings window and quit ran as '$seq'"; fi
  expect "$p" version 10241
  expect "$p" init.playing 0
  expect "$p" init.file "$(winpath "$work/music/a.mp3")"
  local r s
  r=$(value "$p" frame.rect) s=$(value "$p" frame.state)
  read -r -a v <<<"$r"
  if [ ${#v[@]} -eq 4 ] && [ $((v[2] - v[0])) -gt 50 ] && [ $((v[3] - v[1])) -gt 50 ] && [ "$s" = "$r" ]; then
    echo "ok: a frame without a saved rectangle gets $r, recorded in the state"
  else
    fail "frame without a saved rectangle: rect '$r', state '$s'"
  fi

  # Something that is not a plug-in: the host still runs, says so, and closes with code 3.
  env -u DISPLAY bash "$script_host" --build "$build" --plugin "$work/music/a.mp3" --dir "$work/noplugin" \
    --state "$work/noplugin.txt" --quit-after 1
  local rc=$?
  if [ $rc -eq 3 ]; then echo "ok: exit code 3 without a plug-in"; else fail "exit code $rc without a plug-in, expected 3"; fi
  local says; says=$(value "$work/noplugin.txt" plugin)
  if [[ $says == "not loaded: "* ]]; then echo "ok: plugin=$says"; else fail "state says plugin='$says'"; fi

  # A bad option ends the host at once with code 2, which script/host passes on.
  host --dir "$work/badversion" --version 12zz --quit-after 1 2>"$work/badversion.err"
  rc=$?
  if [ $rc -eq 2 ]; then echo "ok: exit code 2 for --version 12zz"; else fail "exit code $rc for --version 12zz, expected 2"; fi
  [ -e "$work/badversion/plugins/probe.txt" ] && fail "the plug-in was started despite the bad option"

  # A schedule longer than a command line holds, from a file, in its order; the host's probe
  # sees every file start. A line that is not "MS COMMAND" stops the host before it starts.
  local sched=$work/schedule.txt n=1500
  { echo "# soak-like"; for i in $(seq $n); do echo "$((200 + i * 4)) next"; done
    echo "$((400 + n * 4)) close"; } >"$sched"
  host --dir "$work/scheduled" --schedule "$sched" --probe "$work/scheduled.probe" "$work/music/a.mp3" \
    "$work/music/b.mp3" || fail "script/host failed with a schedule file"
  local starts; starts=$(grep -c '^start ' "$work/scheduled.probe")
  # The first file starts with the host, and once more when the probe plug-in replays it in init.
  if [ "$starts" = $((n + 2)) ]; then echo "ok: $starts files started from a schedule of $n"
  else fail "$starts files started, expected $((n + 2))"; fi
  if grep -q '^mem ' "$work/scheduled.probe" && tail -n1 "$work/scheduled.probe" | grep -q '^end '; then
    echo "ok: the probe wrote memory lines and ended"
  else fail "the probe file has no memory lines or no end"; fi
  printf '100 next\nsoon close\n' >"$work/bad-schedule.txt"
  host --dir "$work/badschedule" --schedule "$work/bad-schedule.txt" --quit-after 1 2>"$work/badschedule.err"
  rc=$?
  if [ $rc -eq 2 ] && grep -q "schedule line 2" "$work/badschedule.err"; then echo "ok: a bad schedule line is named"
  else fail "exit code $rc for a bad schedule: $(cat "$work/badschedule.err")"; fi
}

case $scenario in
  serves_plugin) serves_plugin ;;
  options_and_failures) options_and_failures ;;
  *) echo "unknown scenario $scenario"; exit 2 ;;
esac
if [ $failures -eq 0 ]; then echo "all checks passed"; else echo "$failures check(s) failed"; fi
[ $failures -eq 0 ]
