#!/usr/bin/env bash
# The window backend for real, on a virtual X server: keys typed through X arrive as BIOS
# codes, the window shows the framebuffer scaled, fullscreen (F11 and Alt+Enter) shows it at a
# whole-number scale centred on black, and the real program ends with exit code 0 when its
# window is closed. Without the X tools the test is skipped (exit 77), except in CI, where a
# missing tool is a failure.
set -uo pipefail
probe="$1"
game="$2"
for t in Xvfb openbox xdotool import; do
  command -v "$t" >/dev/null && continue
  if [ "${CI:-}" = "true" ]; then echo "no $t, and CI needs this test"; exit 1; fi
  echo "no $t: skipped"; exit 77
done
out=$(mktemp -d)
trap 'kill ${wm:-} ${xvfb:-} 2>/dev/null; if [ "${KEEP_OUT:-}" ]; then echo "kept $out"; else rm -rf "$out"; fi' EXIT
. "$(dirname "$0")/own_xvfb.sh"
own_xvfb 1600x1200x24 "$out/xvfb.log" || exit 1
export SDL_AUDIODRIVER=dummy
# The player's settings and data of these runs stay in the test's own directory.
export XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/share"
# A window manager, as every desktop has: fullscreen and the close button go through it.
openbox --sm-disable >"$out/wm.log" 2>&1 &
wm=$!
sleep 0.5
status=0
fail() { echo "$*"; status=1; }

# The first window of process $1 with our title; searching is retried, as windows of the window
# manager come and go meanwhile.
find_window() {
  for _ in $(seq 100); do
    w=$(xdotool search --pid "$1" --name "Nelavi, das Apfelw" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
}

# The probe: a test pattern, every key printed as its BIOS code, ESC ends it. The settings remap
# w to the cursor key up and Space to Enter: they enter as those keys, without their characters.
mkdir -p "$out/config/nelavi"
printf 'key w Up\nkey Space Enter\n' >"$out/config/nelavi/settings"
"$probe" --scale 2 --expect "$out/expected.png" >"$out/keys.txt" 2>"$out/probe.log" &
probe_pid=$!
wid=$(find_window $probe_pid)
[ -n "$wid" ] || { echo "no window appeared"; cat "$out/probe.log"; exit 1; }
sleep 1
xdotool windowfocus --sync "$wid" 2>/dev/null || true
import -window "$wid" "$out/window.png"
"$probe" --compare "$out/expected.png" "$out/window.png" 2 || fail "the window does not show the framebuffer"
xdotool key --delay 80 a shift+b Up F1 Return space adiaeresis w shift+w

# 1600x1200 holds 640x480 twice over: 1280x960 at (160, 120), black around it.
for toggle in F11 alt+Return; do
  xdotool key "$toggle"
  sleep 1
  import -window root "$out/full-$toggle.png"
  import -window "$wid" "$out/fullwin-$toggle.png"
  xdotool getwindowgeometry "$wid" >"$out/geom-$toggle.txt"
  "$probe" --compare "$out/expected.png" "$out/full-$toggle.png" 2 160 120 || fail "fullscreen after $toggle is wrong"
  xdotool key "$toggle"
  sleep 1
  import -window "$wid" "$out/back-$toggle.png"
  "$probe" --compare "$out/expected.png" "$out/back-$toggle.png" 2 || fail "the window after a second $toggle is wrong"
done
xdotool key Escape
for _ in $(seq 50); do kill -0 $probe_pid 2>/dev/null || break; sleep 0.1; done
wait $probe_pid
code=$?
[ "$code" -eq 0 ] || fail "probe exit code $code, expected 0"
# F11 and Alt+Enter were each pressed twice: the settings remember the window, not fullscreen.
grep -qx "fullscreen 0" "$out/config/nelavi/settings" 2>/dev/null ||
  fail "no settings remembered after fullscreen was toggled: $(cat "$out/config/nelavi/settings" 2>&1)"
expected=$'1E61\n3042\n4800\n3B00\n1C0D\n1C0D\n2884\n4800\n4800\n011B'
if [ "$(cat "$out/keys.txt")" != "$expected" ]; then
  fail "keys arrived as: $(tr '\n' ' ' <"$out/keys.txt") expected: $(echo "$expected" | tr '\n' ' ')"
fi

# A scale beyond the screen is reduced to the largest that fits, with a note.
"$probe" --scale 9 >/dev/null 2>"$out/scale.log" &
scale_pid=$!
wid=$(find_window $scale_pid)
sleep 0.5
if [ -n "$wid" ]; then
  read -r w h < <(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {split($2, a, "x"); print a[1], a[2]}')
  [ "$w" = 1280 ] && [ "$h" = 960 ] || fail "--scale 9 on 1600x1200 gave a ${w}x${h} window, expected 1280x960"
  xdotool key --window "$wid" Escape
else
  fail "no window for --scale 9"
fi
kill $scale_pid 2>/dev/null; wait $scale_pid 2>/dev/null
grep -q "scale" "$out/scale.log" || fail "no note that --scale 9 was reduced: $(cat "$out/scale.log")"

# The real program, closed through its window as a window manager's close button does. No
# sound device here: stderr says so in one line, whatever the audio libraries would print.
mkdir "$out/data"
start=$(date +%s)
env -u SDL_AUDIODRIVER -u XDG_RUNTIME_DIR "$game" --data "$out/data" --record "$out/game.rec" >"$out/game.log" 2>&1 &
game_pid=$!
wid=$(find_window $game_pid)
if [ -z "$wid" ]; then
  fail "the game showed no window"; cat "$out/game.log"; kill $game_pid 2>/dev/null
else
  sleep 1
  # F10 saves the screen into the data directory; F12 held runs the clock eight times faster.
  xdotool key --window "$wid" F10
  # The volume keys without a sound device: each would look for one again; what it finds is
  # said once a run, as every such line is.
  for k in F8 F7 F6 F6 F8; do xdotool key --window "$wid" "$k"; sleep 0.1; done
  xdotool keydown --window "$wid" F12
  sleep 2
  xdotool keyup --window "$wid" F12
  sleep 0.3
  "$probe" --close "$wid"
  for _ in $(seq 50); do kill -0 $game_pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $game_pid 2>/dev/null; then
    fail "the game did not end when its window was closed"; kill $game_pid
  fi
  wait $game_pid
  code=$?
  [ "$code" -eq 0 ] || { fail "the game ended with exit code $code after its window was closed"; cat "$out/game.log"; }
  grep -q "saved the screen as $out/data/nelavi-001.png" "$out/game.log" || fail "F10 saved no screen: $(cat "$out/game.log")"
  [ -s "$out/data/nelavi-001.png" ] || fail "no nelavi-001.png in the data directory"
  [ "$(grep -vc "saved the screen" "$out/game.log")" -le 1 ] || { fail "the game printed more than one line:"; cat "$out/game.log"; }
  [ "$(grep -c "no sound device" "$out/game.log")" -eq 1 ] || { fail "the missing sound device was not said once:"; cat "$out/game.log"; }
  # The recording's last moment: game time ran ahead of the real time by the fast-forward.
  real=$(( $(date +%s) - start + 1 ))
  last=$(grep '^at ' "$out/game.rec" | tail -1 | cut -d' ' -f2)
  [ -n "$last" ] && [ "$last" -gt $(( (real + 10) * 1000000 )) ] ||
    fail "F12 held for 2 s: game time $last us after about $real s of real time (expected 14 s more)"
fi
# Closing the window in the middle of things: the title, the menu, the save window, a panic
# screen. Each ends with exit code 0 and leaves whole files only.
close_during() {
  local what="$1" keys="$2"
  shift 2
  local data="$out/close-$what"
  mkdir -p "$data"
  "$game" --data "$data" "$@" >"$out/close-$what.log" 2>&1 &
  local pid=$!
  local w
  w=$(find_window $pid)
  [ -n "$w" ] || { fail "no window for closing during $what"; kill $pid; return; }
  sleep 1
  for k in $keys; do xdotool key --window "$w" "$k"; sleep 0.4; done
  "$probe" --close "$w"
  for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { fail "closing during $what did not end the game"; kill $pid; }
  wait $pid
  local code=$?
  [ "$code" -eq 0 ] || fail "closing during $what ended with exit code $code"
  if [ -e "$data/besten.dat" ]; then
    [ "$(wc -l <"$data/besten.dat")" -eq 10 ] || fail "closing during $what left besten.dat cut short"
  fi
  ls "$data" | grep -q '\.tmp' && fail "closing during $what left a temporary file"
}
close_during title "" --scale 1
close_during menu "F2" --scale 1 --name Tester
close_during save-window "F2 s s Return n e" --scale 1 --name Tester
close_during panic-screen "space" --scale 1 --name Tester

# Watching a kept game: F10 saves the screen into the data directory given, not into the one
# the replay made for itself (which goes when it ends), and closing the window ends the
# watching with exit code 0.
watch="$out/watch"
mkdir -p "$watch"
for _ in $(seq 10); do echo "-5 Alt 1 1 1990"; done >"$watch/besten.dat"
printf 'idle\nkey n\n' >"$out/watch.script"
"$game" --headless --script "$out/watch.script" --data "$watch" --shots "$out" --keep-replays --warp 3 --name Anna \
  >"$out/watch-made.log" 2>&1 || fail "no game to watch: $(cat "$out/watch-made.log")"
"$game" --watch 1 --data "$watch" --scale 1 >"$out/watch.log" 2>&1 &
watch_pid=$!
w=$(find_window $watch_pid)
if [ -z "$w" ]; then
  fail "no window for --watch"; kill $watch_pid
else
  sleep 1
  xdotool key --window "$w" F10
  sleep 0.5
  "$probe" --close "$w"
  for _ in $(seq 50); do kill -0 $watch_pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $watch_pid 2>/dev/null && { fail "closing the watch window did not end it"; kill $watch_pid; }
  wait $watch_pid
  code=$?
  [ "$code" -eq 0 ] || fail "closing the watch window ended with exit code $code: $(cat "$out/watch.log")"
  [ -s "$watch/nelavi-001.png" ] || fail "F10 while watching saved no screen into the data directory: $(cat "$out/watch.log")"
fi

[ $status -eq 0 ] && echo "window test passed"
exit $status
