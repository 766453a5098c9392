#!/usr/bin/env bash
# Usage: demo_test.sh SCENARIO BUILD SOURCE
#   run       script/demo on a hidden display ends with status 0; every screenshot of its page
#             shows the step's own cover (by the colours of the generated covers), the progress
#             bar while the cover downloads, the default picture for the blacklisted and the
#             incompletely tagged track; the plug-in's files stay; nothing of it keeps running
#   teardown  failures on purpose (a port in use, no Wine, a display that does not open, a
#             failure after the cover sites or the player started): one line saying what is
#             wrong, a non-zero status, and no process of the demo left behind
set -uo pipefail
scenario=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
source "$src/tools/demo/common.sh"
work=$(mktemp -d "$build/demo-$scenario-XXXXXX")
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$build/wineprefix-demo-$scenario
fail=0

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; fail=1; fi
}

# demo NAME ARGS...: runs script/demo as the leader of a session of its own, so that whatever it
# leaves running can be found afterwards; sets rc, and NAME.out/NAME.err hold its output.
demo() {
  local name=$1; shift
  setsid bash -c 'echo $$ >"$0"; exec "$@"' "$work/$name.sid" bash "$src/script/demo" --no-build \
    --build "$build" --out "$work/$name" "$@" >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
}

# Processes of the demo's session, or that use its Wine prefix (wineserver leaves the session).
# A zombie has ended and holds nothing: Wine's desktop process, orphaned when the player quits,
# is one until init reaps it, which here may take longer than the second waited.
leftovers() {
  local sid pid
  sid=$(cat "$work/$1.sid" 2>/dev/null) || return 0
  sleep 1
  for pid in $(ps -eo pid= -o sid= -o stat= | awk -v s="$sid" '$2 == s && $3 !~ /^Z/ {print $1}'); do
    ps -o pid=,args= -p "$pid"
  done
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      ps -o pid=,args= -p "$pid"
  done
  return 0
}

case $scenario in
run)
  unset DISPLAY
  demo run
  out=$work/run
  check "script/demo ends with status 0" "[ $rc -eq 0 ]"
  check "it names the page and the page has a row per step" \
    "grep -qF 'the page with every step: $out/index.html' '$work/run.out' && [ \$(grep -c '<tr><td>' '$out/index.html') -eq \$(wc -l <'$out/steps.tsv') ]"
  check "the terminal table has a row per step" "[ \$(grep -cE '^[0-9]+ ' '$work/run.out') -eq \$(wc -l <'$out/steps.tsv') ]"
  declare -A colour
  while IFS=$'\037' read -r k _ _ _ c _; do colour[$k]=$c; done < <(tr '\t' '\037' <"$out/manifest.tsv")
  seen=''
  while IFS=$'\t' read -r tag key action expect; do
    shot=$out/shots/$tag.png st=$out/shots/$tag.state
    case $expect in
      progress)
        dark=$(colour_share "$shot" "$(status_box "$st")" '#000000')
        check "step $tag ($key): the progress bar covers the status line (black share $dark)" "! at_least '$dark' 0.3" ;;
      default)
        px=$(default_label_pixels "$shot" "$st")
        check "step $tag ($key): the default picture ($px label pixels)" "[ \"\${px:-0}\" -ge 2000 ]" ;;
      *)
        # The full-screen view fills the screen, the picture in its middle.
        box=$(picture_box "$st")
        [ "$action" = dblclick ] && box=200x200+412+284
        share=$(colour_share "$shot" "$box" "$expect")
        check "step $tag ($key${action:+, $action}): $expect fills the picture ($share)" "at_least '$share' 0.9"
        seen+=" $expect" ;;
    esac
  done <"$out/steps.tsv"
  for k in tag folder covers-front covers-sideless two-sides wma download; do
    check "the cover of $k (${colour[$k]}) was seen" "[[ '$seen' == *'${colour[$k]}'* ]]"
  done
  check "cover.ini and blacklist.txt stay in the player folder" \
    "[ -f '$out/player/plugins/sleevo/cover.ini' ] && grep -qx \$'UNKNOWN ARTIST - LOST ALBUM-FRONT\r' '$out/player/plugins/sleevo/blacklist.txt'"
  check "the downloaded cover stays in the covers folder, as the site sent it" \
    "cmp -s '$out/covers/Purple Static/Purple Static - From The Net-front.jpg' '$out/site/21.jpg'"
  left=$(leftovers run)
  check "nothing of the demo keeps running" "[ -z \"\$left\" ]"
  [ -n "$left" ] && echo "$left"
  ;;
teardown)
  # A port that is taken: held by a listener of this test.
  exec 9< <(exec env -u WINEPREFIX python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True); time.sleep(600)')
  listener=$!
  trap 'kill $listener 2>/dev/null; rm -rf "$work"' EXIT
  read -r busy <&9
  # name, expected words in the message, environment, arguments
  cases=(
    "port|127.0.0.1:$busy: address already in use|-|--port $busy"
    "wine|wine64 is missing|SLEEVO_DEMO_WINE=/nonexistent/wine64|-"
    "display|cannot open the display|DISPLAY=:$((900 + RANDOM % 90))|-"
    "sites|failing on purpose after sites|SLEEVO_DEMO_FAIL_AT=sites|-"
    "host|failing on purpose after host|SLEEVO_DEMO_FAIL_AT=host|-"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r name words env args <<<"$c"
    (
      unset DISPLAY
      [ "$env" != - ] && export "${env?}"
      # shellcheck disable=SC2086
      demo "$name" $([ "$args" != - ] && echo $args)
      exit $rc
    )
    rc=$?
    msg=$(grep -v '^bootstrap' "$work/$name.err" | tail -n 1)
    echo "  $name: status $rc, said: $msg"
    check "$name: non-zero status" "[ $rc -ne 0 ]"
    check "$name: the last line says what is wrong" "[[ \"\$msg\" == 'script/demo: '*'$words'* ]]"
    left=$(leftovers "$name")
    check "$name: nothing of the demo keeps running" "[ -z \"\$left\" ]"
    [ -n "$left" ] && echo "$left"
  done
  ;;
*)
  echo "unknown scenario $scenario"; exit 2 ;;
esac

if [ $fail -ne 0 ]; then
  for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }; done
fi
exit $fail
