#!/usr/bin/env bash
# The window away and back, on a virtual X server with a window manager: while the window has
# no focus, or is minimised, or after the Pause key, the game's clock stands (the screen, and
# with it the worm's head and the time bar, stays as it was; the recorded game time leaves the
# pause out) and the title bar says so; with the setting pause-unfocused 0 focus loss does not
# pause; a recording made across pauses replays to its outcome. The window destroyed by
# another client and an X server that dies end the game as a close does. The window's
# settings the player changes are in the settings file at the end, and the volume shows in the
# title in UTF-8. Skipped (exit 77) without the X tools, except in CI.
set -uo pipefail
probe="$1"
game="$2"
for t in Xvfb openbox xdotool import xprop; do
  command -v "$t" >/dev/null && continue
  if [ "${CI:-}" = "true" ]; then echo "no $t, and CI needs this test"; exit 1; fi
  echo "no $t: skipped"; exit 77
done
out=$(mktemp -d)
trap 'kill ${wm:-} ${xvfb:-} ${xvfb2:-} 2>/dev/null; if [ "${KEEP_OUT:-}" ]; then echo "kept $out"; else rm -rf "$out"; fi' EXIT
. "$(dirname "$0")/own_xvfb.sh"
own_xvfb 1600x1200x24 "$out/xvfb.log" || exit 1
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share" LC_ALL=C.UTF-8
openbox --sm-disable >"$out/wm.log" 2>&1 &
wm=$!
sleep 0.5
status=0
fail() { echo "$*"; status=1; }

find_window() {
  for _ in $(seq 100); do
    w=$(xdotool search --all --pid "$1" --name "Nelavi, das Apfelw" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}
# The window's pixels as raw bytes.
grab() { import -window "$1" rgb:"$2" 2>/dev/null; }
title() { xprop -id "$1" _NET_WM_NAME 2>/dev/null; }
# Waits up to 5 s for process $1 to end; its exit code into $code, or "alive" (then it is killed).
ended() {
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1" 2>/dev/null; code=alive; return; fi
  wait "$1"
  code=$?
}

# Play, with a second window to take the focus away, placed so the two never overlap.
mkdir -p "$out/data" "$out/config/nelavi"
start=$(date +%s%N)
"$game" --data "$out/data" --name Tester --scale 1 --record "$out/away.rec" >"$out/game.log" 2>&1 &
game_pid=$!
wid=$(find_window $game_pid)
[ -n "$wid" ] || { echo "the game showed no window"; cat "$out/game.log"; exit 1; }
xdotool windowmove --sync "$wid" 900 600 2>/dev/null
"$probe" --scale 1 >/dev/null 2>&1 &
other_pid=$!
other=$(find_window $other_pid)
xdotool windowmove --sync "$other" 0 0 2>/dev/null
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 2
grab "$wid" "$out/playing.rgb"

# Focus away for 3.5 s: the screen stands still and the title says so.
xdotool windowactivate --sync "$other" 2>/dev/null
sleep 0.5
grab "$wid" "$out/unfocused-1.rgb"
title "$wid" | grep -q "Pause" || fail "no pause in the title without focus: $(title "$wid")"
sleep 3
grab "$wid" "$out/unfocused-2.rgb"
cmp -s "$out/unfocused-1.rgb" "$out/unfocused-2.rgb" || fail "the game went on without the focus"
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 1.5
grab "$wid" "$out/back.rgb"
cmp -s "$out/unfocused-2.rgb" "$out/back.rgb" && fail "the game did not go on when the focus came back"
title "$wid" | grep -q "Pause" && fail "the title still says pause: $(title "$wid")"

# The Pause key stops the clock and starts it again.
xdotool key --window "$wid" Pause
sleep 0.5
grab "$wid" "$out/pause-key-1.rgb"
title "$wid" | grep -q "Pause" || fail "no pause in the title after the Pause key: $(title "$wid")"
sleep 2
grab "$wid" "$out/pause-key-2.rgb"
cmp -s "$out/pause-key-1.rgb" "$out/pause-key-2.rgb" || fail "the game went on after the Pause key"
xdotool key --window "$wid" Pause
sleep 1
grab "$wid" "$out/pause-key-3.rgb"
cmp -s "$out/pause-key-2.rgb" "$out/pause-key-3.rgb" && fail "the game did not go on after a second Pause key"
# Minimised for 5 s.
xdotool windowminimize --sync "$wid" 2>/dev/null
sleep 5
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 1

"$probe" --close "$wid"
ended $game_pid
real=$(( ($(date +%s%N) - start) / 1000 ))
[ "$code" = 0 ] || { fail "the game ended with $code after its window was closed"; cat "$out/game.log"; }
# Game time leaves out the 3.5 s without focus, the 2.5 s of the Pause key and the 5 s minimised.
last=$(grep '^at ' "$out/away.rec" | tail -1 | cut -d' ' -f2)
[ -n "$last" ] && [ "$last" -lt $(( real - 9000000 )) ] ||
  fail "game time $last us after $real us of real time with 11 s away (expected at least 9 s less)"
echo "real time $((real / 1000)) ms, game time $((last / 1000)) ms"
# The recording made across the pauses replays to its outcome.
mkdir -p "$out/replay-data"
"$game" --headless --replay "$out/away.rec" --data "$out/replay-data" --shots "$out" >"$out/replay.log" 2>&1
code=$?
[ "$code" -ne 5 ] && [ "$code" -ne 2 ] || fail "the recording across the pauses replays otherwise ($code): $(cat "$out/replay.log")"

# With pause-unfocused 0 the game goes on without the focus.
printf 'pause-unfocused 0\n' >"$out/config/nelavi/settings"
mkdir -p "$out/data2"
"$game" --data "$out/data2" --name Tester --scale 1 >"$out/game2.log" 2>&1 &
game_pid=$!
wid=$(find_window $game_pid)
if [ -n "$wid" ]; then
  xdotool windowmove --sync "$wid" 900 600 2>/dev/null
  xdotool windowactivate --sync "$wid" 2>/dev/null
  sleep 1.5
  xdotool windowactivate --sync "$other" 2>/dev/null
  sleep 0.5
  grab "$wid" "$out/on-1.rgb"
  sleep 1.5
  grab "$wid" "$out/on-2.rgb"
  cmp -s "$out/on-1.rgb" "$out/on-2.rgb" && fail "with pause-unfocused 0 the game stood without the focus"
  "$probe" --close "$wid"
  ended $game_pid
else
  fail "no window with pause-unfocused 0"
fi
kill $other_pid 2>/dev/null
wait $other_pid 2>/dev/null

# The window destroyed by another client, and the X server that dies: each ends the game as a
# close does, exit code 0, at most one line, the recording finished.
taken() {
  local what="$1" data="$out/taken-$1"
  mkdir -p "$data"
  "$game" --data "$data" --name Tester --scale 1 --record "$data/game.rec" >"$data/log" 2>&1 &
  local pid=$!
  local w
  w=$(find_window $pid)
  [ -n "$w" ] || { fail "no window for $what"; kill $pid; return; }
  sleep 1
  if [ "$what" = destroyed ]; then xdotool windowclose "$w"; else kill "$xvfb2"; fi
  ended $pid
  [ "$code" = 0 ] || fail "the window $what: exit code $code, expected 0: $(cat "$data/log")"
  [ "$(wc -l <"$data/log")" -le 1 ] || fail "the window $what: more than one line: $(cat "$data/log")"
  grep -q "X Error" "$data/log" && fail "the window $what: X's own error dump on stderr"
  grep -q "^# exit code 0" "$data/game.rec" || fail "the window $what: the recording was not finished"
  ls "$data" | grep -q '\.tmp' && fail "the window $what left a temporary file"
}
rm -f "$out/config/nelavi/settings"
taken destroyed
first_display=$DISPLAY first_xvfb=$xvfb
own_xvfb 1024x768x24 "$out/xvfb2.log" || exit 1
xvfb2=$xvfb xvfb=$first_xvfb
taken "'s X server gone"
export DISPLAY=$first_display

# The window's settings the player changes are in the file at the end: scale 2 made 1 and 2
# again is written as 2; the volume shows in the title, in UTF-8 in both name properties, for
# about two seconds.
printf 'scale 2\n' >"$out/config/nelavi/settings"
mkdir -p "$out/data4"
"$game" --data "$out/data4" --name Tester >"$out/game4.log" 2>&1 &
game_pid=$!
wid=$(find_window $game_pid)
if [ -n "$wid" ]; then
  xdotool windowactivate --sync "$wid" 2>/dev/null
  sleep 1
  xdotool key --window "$wid" F7
  sleep 0.3
  shown="Nelavi, das Apfelwürmchen — Lautstärke 90 %"
  for property in _NET_WM_NAME WM_NAME; do
    got=$(xprop -id "$wid" "$property")
    [ "$got" = "$property(UTF8_STRING) = \"$shown\"" ] || fail "after F7 $property is: $got"
  done
  sleep 2.5
  got=$(xprop -id "$wid" WM_NAME)
  [ "$got" = 'WM_NAME(UTF8_STRING) = "Nelavi, das Apfelwürmchen"' ] || fail "2.5 s after F7 the title is: $got"
  xdotool windowsize --sync "$wid" 640 480 2>/dev/null
  sleep 0.5
  xdotool windowsize --sync "$wid" 1280 960 2>/dev/null
  sleep 0.5
  "$probe" --close "$wid"
  ended $game_pid
  settings=$(tr '\n' ' ' <"$out/config/nelavi/settings")
  for line in "scale 2" "volume 90"; do
    grep -qx "$line" "$out/config/nelavi/settings" || fail "the settings at the end lack $line: $settings"
  done
else
  fail "no window for the settings"
fi

[ $status -eq 0 ] && echo "window away test passed"
exit $status
